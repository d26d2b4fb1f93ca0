#include "Luvo/Setting/LuvoBindAccountViewController.h"

#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/OpenSDK/SinaWeiboAuth.h"
#include "Luvo/OpenSDK/TencentAuth.h"
#include "Luvo/Setting/LuvoSetUnbindPhoneNumView.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/scroll_view.h"
#include "platform/user_defaults.h"
#include "platform/window.h"

namespace {

const QColor kRowTextText(140, 140, 140);
const QColor kBackground(0, 0, 0, int(0.196 * 255));

constexpr qreal kRowHeight = 44;
constexpr qreal kFrameX = 10;
constexpr qreal kFrameWidth = Window::kWidth - 2 * kFrameX;
const QColor kBorderGrey = QColor::fromRgbF(0.871f, 0.871f, 0.871f);

enum Row { kRowQQ = 0, kRowWB = 1, kRowPhone = 2 };

OtherPlatformAuth* adapterFor(int type)
{
    return AccountBindingManager::adapter(type);
}

} // namespace

LuvoBindAccountViewController::LuvoBindAccountViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

QString LuvoBindAccountViewController::accountName(int type)
{
    return localizedString(type == BindingInfo::kTypeQQ ? QStringLiteral("QQ account")
                                                        : QStringLiteral("SinaWeibo account"));
}

LuvoBindAccountViewController::Row LuvoBindAccountViewController::makeRow(QWidget* frame, qreal y, const QString& image,
                                                                          const QString& name,
                                                                          const QString& objectName)
{
    Row row;
    row.icon = new ImageView(QRectF(12, y + 8, 28, 28));
    row.icon->setImage(Image::imageNamed(image));
    addSubview(frame, row.icon);
    row.name = new Label;
    row.name->setText(name);
    setViewFrame(row.name, {50, y, 110, kRowHeight});
    addSubview(frame, row.name);
    row.text = new Label;
    row.text->setObjectName(objectName + QStringLiteral("Text"));
    row.text->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row.text->setTextColor(kRowTextText);
    setViewFrame(row.text, {150, y, kFrameWidth - 160, kRowHeight});
    addSubview(frame, row.text);
    row.mask = new Button({0, y, kFrameWidth, kRowHeight});
    row.mask->setObjectName(objectName);
    QImage highlight(2, 2, QImage::Format_ARGB32);
    highlight.fill(kBackground);
    row.mask->setBackgroundImageForState(Image::create(highlight), ControlStateHighlighted);
    addSubview(frame, row.mask);
    return row;
}

void LuvoBindAccountViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("Bind Account")));
    ViewLayer::of(view())->setBackgroundColor(LuvoPalette::kListBackground);
    scrollView_ = new ScrollView;
    setViewFrame(scrollView_, {0, 0, Window::kWidth, Window::kHeight - 64});
    addSubview(view(), scrollView_);

    frame1_ = new View;
    setViewFrame(frame1_, {kFrameX, 15, kFrameWidth, 2 * kRowHeight});
    frame2_ = new View;
    setViewFrame(frame2_, {kFrameX, 15 + 2 * kRowHeight + 20, kFrameWidth, kRowHeight});
    for (View* frame : {frame1_, frame2_}) {
        ViewLayer::of(frame)->setBackgroundColor(Qt::white);
        ViewLayer::of(frame)->setBorderWidth(0.6);
        ViewLayer::of(frame)->setBorderColor(kBorderGrey);
        addSubview(scrollView_, frame);
    }
    rows_[kRowQQ] = makeRow(frame1_, 0, QStringLiteral("Login & Register_icon0_normal"),
                            localizedString(QStringLiteral("QQ account")), QStringLiteral("btnMaskQQ"));
    rows_[kRowWB] = makeRow(frame1_, kRowHeight, QStringLiteral("Login & Register_icon2_normal"),
                            localizedString(QStringLiteral("SinaWeibo account")), QStringLiteral("btnMaskWB"));
    rows_[kRowPhone] = makeRow(frame2_, 0, QStringLiteral("bind_phone"), localizedString(QStringLiteral("Phone num")),
                               QStringLiteral("btnMaskPhone"));
    horizontalLine_ = new View;
    setViewFrame(horizontalLine_, {0, kRowHeight, kFrameWidth, 0.6});
    ViewLayer::of(horizontalLine_)->setBackgroundColor(kBorderGrey);
    addSubview(frame1_, horizontalLine_);
    rows_[kRowQQ].mask->addTarget(this, [this](Button*) { onBtnMaskQQ(); });
    rows_[kRowWB].mask->addTarget(this, [this](Button*) { onBtnMaskWB(); });
    rows_[kRowPhone].mask->addTarget(this, [this](Button*) { onBtnMaskPhone(); });

    lblExplaination_ = new Label;
    lblExplaination_->setObjectName(QStringLiteral("lblExplaination"));
    lblExplaination_->setNumberOfLines(0);
    lblExplaination_->setTextColor(kRowTextText);
    lblExplaination_->setText(
        localizedString(QStringLiteral("绑定手机号后，你可以使用手机号进行登录和找回密码操作。")));
    const QRectF phone = viewFrame(frame2_);
    setViewFrame(lblExplaination_, {kFrameX + 5, phone.bottom() + 8, kFrameWidth - 10, 40});
    addSubview(scrollView_, lblExplaination_);

    // With its empty content the list still bounces vertically.
    const QRectF scroll = viewFrame(scrollView_);
    scrollView_->setContentInset({0, 0, scroll.height() + 1, scroll.width()});
    bindAccounts_.reset();
    reloadViews();
    showHideExplaintion();
}

void LuvoBindAccountViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    gettingBindAccounts();
}

void LuvoBindAccountViewController::viewDidAppear(bool animated)
{
    LuvoBaseViewController::viewDidAppear(animated);
    setAdapterDelegates(true);
}

void LuvoBindAccountViewController::viewWillDisappear(bool animated)
{
    LuvoBaseViewController::viewWillDisappear(animated);
    setAdapterDelegates(false);
}

void LuvoBindAccountViewController::setAdapterDelegates(bool set)
{
    for (int type : {BindingInfo::kTypeSinaWeibo, BindingInfo::kTypeQQ})
        if (OtherPlatformAuth* auth = adapterFor(type))
            auth->setDelegate(set ? this : nullptr);
}

void LuvoBindAccountViewController::gettingBindAccounts()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(QString());
    QPointer<LuvoBindAccountViewController> self(this);
    AccountBindingManager::getBindAccount(
        [self](const std::optional<QList<BindingInfo>>& rows, LuvoRequest::Ending ended) {
            if (!self)
                return;
            self->hideLoadingView();
            if (!rows) {
                if (!ended.tokenRefused) // else the invalid-login alert speaks
                    self->showToastView(localizedString(QStringLiteral("Get bind failed")));
                return;
            }
            self->bindAccounts_ = rows;
            self->reloadViews();
            self->showHideExplaintion();
        });
}

void LuvoBindAccountViewController::reloadViews()
{
    for (int i = 0; i < 3; ++i) {
        if (bindAccounts_)
            rows_[i].text->setText((*bindAccounts_)[i].desc);
        setUserInteractionEnabled(rows_[i].mask, bindAccounts_.has_value());
    }
}

void LuvoBindAccountViewController::showHideExplaintion()
{
    const bool phoneUnbound = bindAccounts_ && (*bindAccounts_)[kRowPhone].status == BindingInfo::kStatusUnbound;
    setViewHidden(lblExplaination_, !phoneUnbound);
}

void LuvoBindAccountViewController::onBtnMaskQQ()
{
    onPlatformRow(kRowQQ);
}

void LuvoBindAccountViewController::onBtnMaskWB()
{
    onPlatformRow(kRowWB);
}

void LuvoBindAccountViewController::onPlatformRow(int index)
{
    if (!bindAccounts_)
        return;
    const BindingInfo row = (*bindAccounts_)[index];
    switch (row.status) {
    case BindingInfo::kStatusUnbound:
        if (OtherPlatformAuth* auth = adapterFor(row.type))
            auth->authorize();
        break;
    case BindingInfo::kStatusNoToken:
    case BindingInfo::kStatusTokenExpired:
        showNoticeViewContentConfirmTitleCancelTitleTagWarning(
            luvo_tools_detail::localizedFormat("Need to re-authorization", {accountName(row.type)}),
            localizedString(QStringLiteral("Reauthorization")), localizedString(QStringLiteral("Cancel")),
            row.type + 100, false);
        break;
    case BindingInfo::kStatusBound: {
        // The account signed in with this platform keeps at least one way in.
        const int loginType = int(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("otherLoginType")));
        if (loginType == row.type) {
            bool other = false;
            for (const BindingInfo& each : *bindAccounts_)
                other = other || (each.type != row.type && each.status != BindingInfo::kStatusUnbound);
            if (!other) {
                showToastView(localizedString(QStringLiteral("Unbound other account, can not unbind")));
                return;
            }
        }
        const QString target = localizedString(row.type == BindingInfo::kTypeQQ ? QStringLiteral("QQ space")
                                                                                : QStringLiteral("Sina weibo"));
        showNoticeViewContentConfirmTitleCancelTitleTagWarning(
            luvo_tools_detail::localizedFormat("Unbind%@, Not share the contents to the%@",
                                               {accountName(row.type), target}),
            localizedString(QStringLiteral("Unbind")), localizedString(QStringLiteral("Cancel")), row.type, true);
        break;
    }
    default: break;
    }
}

void LuvoBindAccountViewController::showNoticeViewContentConfirmTitleCancelTitleTagWarning(const QString& content,
                                                                                           const QString& confirmTitle,
                                                                                           const QString& cancelTitle,
                                                                                           int tag, bool warning)
{
    hideNoticeView();
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setIsWarning(warning);
    noticeView_->showPlainTextNoticeView(view(), QString(), content, cancelTitle, confirmTitle, 0, this);
    noticeView_->setTag(tag);
}

void LuvoBindAccountViewController::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}

void LuvoBindAccountViewController::clickedConfirmButton()
{
    const int tag = noticeView_ ? noticeView_->tag() : 0;
    if (tag == BindingInfo::kTypeSinaWeibo + 100 || tag == BindingInfo::kTypeQQ + 100) {
        if (OtherPlatformAuth* auth = adapterFor(tag - 100))
            auth->authorize();
    } else if (tag < 101 && tag != BindingInfo::kTypePhone) {
        showLoadingView(QString());
        QPointer<LuvoBindAccountViewController> self(this);
        AccountBindingManager::unbindAccountCompletion(tag, [self, tag](LuvoRequest::Ending unbound) {
            if (!self)
                return;
            self->hideLoadingView();
            if (!unbound) {
                if (!unbound.tokenRefused) // else the invalid-login alert speaks
                    self->showToastView(localizedString(QStringLiteral("Failed to unbind")));
                return;
            }
            if (self->bindAccounts_) {
                BindingInfo& row = (*self->bindAccounts_)[tag == BindingInfo::kTypeSinaWeibo ? kRowWB : kRowQQ];
                row.status = BindingInfo::kStatusUnbound;
                row.desc = localizedString(QStringLiteral("Unbound"));
            }
            self->reloadViews();
            self->showHideExplaintion();
        });
    }
    hideNoticeView();
}

void LuvoBindAccountViewController::clickedCancelButton()
{
    hideNoticeView();
}

void LuvoBindAccountViewController::onBtnMaskPhone()
{
    if (!bindAccounts_)
        return;
    const int status = (*bindAccounts_)[kRowPhone].status;
    if (status == BindingInfo::kStatusUnbound) {
        LuvoWebEntryPoints* app = context().web;
        ViewController* entry = app ? app->makeEnterPhoneNumViewController(4) : nullptr;
        if (entry && navigationController())
            navigationController()->pushViewController(entry, true);
    } else if (status == BindingInfo::kStatusBound) {
        auto* sheet = new ActionSheet(localizedString(QStringLiteral("Remove phone num binding describe")), this,
                                      localizedString(QStringLiteral("Cancel")),
                                      localizedString(QStringLiteral("Remove phone num binding")));
        sheet->showInView(view());
    }
}

void LuvoBindAccountViewController::actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex)
{
    if (buttonIndex == actionSheet->cancelButtonIndex() || !bindAccounts_)
        return;
    QPointer<LuvoBindAccountViewController> self(this);
    auto* unbind = new LuvoSetUnbindPhoneNumView(
        context().app, QRectF(QPointF(0, 0), viewFrame(view()).size()), [self](bool unbound) {
            if (!self || !unbound || !self->bindAccounts_)
                return;
            (*self->bindAccounts_)[kRowPhone] = {BindingInfo::kTypePhone, BindingInfo::kStatusUnbound,
                                                 localizedString(QStringLiteral("Unbound"))};
            self->reloadViews();
            self->showHideExplaintion();
        });
    QPointer<LuvoSetUnbindPhoneNumView> dialog(unbind);
    unbind->onConfirm = [this, dialog](qint64 phoneNum) {
        auto param = std::make_shared<HttpRequestUnbindPhoneParam>();
        param->phoneNum = phoneNum;
        LuvoRequest::sendForCode(this, param, [dialog](int tagCode, const QVariantMap&) {
            if (dialog)
                dialog->unbindFinished(tagCode);
        });
    };
    addSubview(view(), unbind);
}

void LuvoBindAccountViewController::otherPlatformDidAutherized(OtherPlatformAuth*)
{
    showLoadingView(localizedString(QStringLiteral("Being bound ...")));
}

void LuvoBindAccountViewController::otherPlatformDidBindCompleted(OtherPlatformAuth* auth, const QString& message)
{
    hideLoadingView();
    if (!message.isNull()) { // not bound; an empty message: the invalid-login alert speaks
        if (!message.isEmpty())
            showToastView(message);
        return;
    }
    int index = -1;
    if (auto* weibo = qobject_cast<SinaWeiboAuth*>(auth)) {
        index = kRowWB;
        const QString text =
            luvo_tools_detail::localizedFormat("%@（address%@）", {localizedString(QStringLiteral("AppShareString")),
                                                                   Settings::string(QStringLiteral("AppShareUrl"))});
        weibo->sendMessageTextAndImage(text, Image::imageNamed(QStringLiteral("banner-1.jpg")));
    } else if (qobject_cast<TencentAuth*>(auth)) {
        index = kRowQQ;
    }
    if (index < 0 || !bindAccounts_)
        return;
    BindingInfo& row = (*bindAccounts_)[index];
    row.desc = auth->getNickName();
    row.status = BindingInfo::kStatusBound;
    reloadViews();
}
