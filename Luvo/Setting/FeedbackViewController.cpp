#include "Luvo/Setting/FeedbackViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr QRectF kFeedBackTextViewFrame(10, 10, 300, 150);
constexpr QRectF kPlaceholderFrame(16, 16, 280, 20);

} // namespace

FeedbackViewController::FeedbackViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

void FeedbackViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("Feedback")));
    feedBackTextView_ = new TextView(kFeedBackTextViewFrame);
    feedBackTextView_->setObjectName(QStringLiteral("feedBackTextView"));
    feedBackTextView_->setDelegate(this);
    ViewLayer::of(feedBackTextView_)->setBorderWidth(0.6);
    ViewLayer::of(feedBackTextView_)->setBorderColor(LuvoPalette::kHairline);
    ViewLayer::of(feedBackTextView_)->setCornerRadius(5);
    setClipsToBounds(feedBackTextView_, true);
    addSubview(view(), feedBackTextView_);
    placeholder_ = new Label(kPlaceholderFrame);
    placeholder_->setObjectName(QStringLiteral("placeholder"));
    placeholder_->setTextColor(LuvoPalette::kDimText);
    placeholder_->setText(localizedString(QStringLiteral("Please enter your suggestions")));
    setUserInteractionEnabled(placeholder_, false);
    addSubview(view(), placeholder_);
    setRightBarItemAction(localizedString(QStringLiteral("Send")), [this] { oPinionBtnPre(); });
    feedBackTextView_->becomeFirstResponder();
}

void FeedbackViewController::textViewDidChange(TextView* textView)
{
    setViewHidden(placeholder_, !textView->text().isEmpty());
}

void FeedbackViewController::oPinionBtnPre()
{
    feedBackTextView_->resignFirstResponder();
    const QString content = feedBackTextView_->text();
    if (content.isEmpty()) {
        showToastView(localizedString(QStringLiteral("TextFieldEmpty")));
        return;
    }
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(QString());
    UserFeedbackAnalytic(content);
}

void FeedbackViewController::UserFeedbackAnalytic(const QString& content)
{
    auto param = std::make_shared<HttpRequestFeedback>();
    param->content = content; // as typed: only an empty text is refused
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseResult&) {
            hideLoadingView();
            LuvoEntryPoints* app = context().app;
            if (NavigationController* nav = navigationController())
                nav->popViewController(true);
            NavigationController* top = app ? app->navController() : nullptr;
            if (ViewController* screen = top ? top->topViewController() : nullptr)
                (new ToastView(screen->view(), localizedString(QStringLiteral("FeedbackSuccess"))))->show();
        },
        [this](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Feedback failed")));
        });
}
