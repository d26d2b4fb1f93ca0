#include "Luvo/NewMain/home/LuvoSignUpViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/OpenSDK/AccountBindingManager.h"

#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr qreal kLabelFontSize = 15;
constexpr qreal kValueFontSize = 15;
constexpr qreal kFieldFontSize = 15;

constexpr qreal kRowHeight = 44;
// How far a field's focus lifts the form on a tall screen.
constexpr qreal kFocusLift = 80;
constexpr qreal kCaptionWidth = 80;
constexpr int kTagNoSuchMatch = 2220013;
constexpr int kTagSignedUp = 2220014;
constexpr int kTagSignUpOver = 2220015;
constexpr int kBoundPhoneType = -4;
constexpr int kBoundStatus = 2;

Label* caption(QWidget* parent, qreal y, const QString& key)
{
    auto* label = new Label(QRectF(10, y, kCaptionWidth, kRowHeight));
    label->setFont(systemFontOfSize(kLabelFontSize));
    label->setTextColor(LuvoPalette::kDarkText);
    label->setText(localizedString(key));
    addSubview(parent, label);
    return label;
}

bool allDigits(const QString& text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

LuvoSignUpViewController::LuvoSignUpViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

LuvoSignUpViewController::~LuvoSignUpViewController() = default;

void LuvoSignUpViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("%1--%2").arg(localizedString(QStringLiteral("报名")), matchTitle_));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    buildViews();
    settingBorder();
    signUpTimeLabel2_->setText(signUpTime_);
    idNumLabel2_->setText(QString::number(currentUserCredentials().userId));
    phoneNumTextField_->setPlaceholder(localizedString(QStringLiteral("Enter Phone num")));
    QQNumTextField_->setPlaceholder(localizedString(QStringLiteral("Enter QQ")));
    ageTextField_->setPlaceholder(localizedString(QStringLiteral("Enter age")));
    areaTextField_->setPlaceholder(localizedString(QStringLiteral("Enter area")));
    submitButton_->setTitleForState(localizedString(QStringLiteral("Sign up for")));
    const QSizeF size = viewFrame(submitButton_).size();
    submitButton_->setBackgroundImageForState(LuvoIconManager::scaleStretchableImageWithControlSize(
        Image::imageNamed(QStringLiteral("Login-&-Register_btn1_normal")), size));
    submitButton_->setBackgroundImageForState(
        LuvoIconManager::scaleStretchableImageWithControlSize(
            Image::imageNamed(QStringLiteral("Login-&-Register_btn1_pressed")), size),
        ControlStateHighlighted);
    submitButton_->setEnabled(false);
    fillBoundPhone();
}

void LuvoSignUpViewController::buildViews()
{
    const QRectF bounds = viewBounds(view());
    bgScrollView_ = new ScrollView(bounds);
    setAutoresizingMask(bgScrollView_, kAutoresizingFlexibleSize);
    bgScrollView_->setObjectName(QStringLiteral("bgScrollView"));
    addSubview(view(), bgScrollView_);
    auto* outside = new Button(bounds);
    setAutoresizingMask(outside, kAutoresizingFlexibleSize);
    outside->addTarget(this, [this](Button*) { touchesBegan(); });
    addSubview(bgScrollView_, outside);

    // The first group starts low enough that the form, lifted by a field's focus, hides its first
    // row whole under the bar and shows the id row whole.
    bgView1_ = new View(QRectF(-1, kFocusLift - kRowHeight, bounds.width() + 2, 2 * kRowHeight));
    setViewBackgroundColor(bgView1_, Qt::white);
    caption(bgView1_, 0, QStringLiteral("Sign up time"));
    caption(bgView1_, kRowHeight, QStringLiteral("ID号"));
    signUpTimeLabel2_ = new Label(QRectF(10 + kCaptionWidth, 0, bounds.width() - kCaptionWidth - 20, kRowHeight));
    idNumLabel2_ = new Label(QRectF(10 + kCaptionWidth, kRowHeight, bounds.width() - kCaptionWidth - 20, kRowHeight));
    for (Label* value : {signUpTimeLabel2_, idNumLabel2_}) {
        value->setFont(systemFontOfSize(kValueFontSize));
        value->setTextColor(LuvoPalette::kSecondaryText);
        addSubview(bgView1_, value);
    }
    bgView2_ = new View(QRectF(-1, viewFrame(bgView1_).bottom() + 15, bounds.width() + 2, 4 * kRowHeight));
    setViewBackgroundColor(bgView2_, Qt::white);
    const char* const captions[] = {"Phone num", "QQ num", "Age", "地区"};
    const char* const names[] = {"phoneNumTextField", "QQNumTextField", "ageTextField", "areaTextField"};
    TextField** fields[] = {&phoneNumTextField_, &QQNumTextField_, &ageTextField_, &areaTextField_};
    for (int i = 0; i < 4; ++i) {
        caption(bgView2_, kRowHeight * i, QString::fromUtf8(captions[i]));
        auto* field =
            new TextField(QRectF(10 + kCaptionWidth, kRowHeight * i, bounds.width() - kCaptionWidth - 20, kRowHeight));
        field->setObjectName(QString::fromLatin1(names[i]));
        field->setFont(systemFontOfSize(kFieldFontSize));
        field->setDelegate(this);
        field->addTarget(
            this, [this](TextField* sender) { textFieldEditchange(sender); }, TextFieldEvent::EditingChanged);
        addSubview(bgView2_, field);
        *fields[i] = field;
    }
    auto* areaButton = new Button(viewFrame(areaTextField_));
    areaButton->setObjectName(QStringLiteral("areaButton"));
    areaButton->addTarget(this, [this](Button*) { onAreaButton(); });
    addSubview(bgView2_, areaButton);
    for (int i = 1; i <= 2; ++i) {
        auto* line = new View(QRectF(10, kRowHeight * i - 1, bounds.width() - 10, 1));
        addSubview(i == 1 ? bgView1_ : bgView2_, line);
        lines_ << line;
    }
    for (int i = 2; i <= 3; ++i) {
        auto* line = new View(QRectF(10, kRowHeight * i - 1, bounds.width() - 10, 1));
        addSubview(bgView2_, line);
        lines_ << line;
    }
    submitButton_ = new Button(QRectF(15, viewFrame(bgView2_).bottom() + 25, bounds.width() - 30, 42));
    submitButton_->setObjectName(QStringLiteral("submitButton"));
    submitButton_->setTitleColorForState(Qt::white);
    setViewBackgroundColor(submitButton_, LuvoPalette::kAccent);
    ViewLayer::of(submitButton_)->setCornerRadius(4);
    submitButton_->addTarget(this, [this](Button*) { onSubmitButton(); });
    for (QWidget* v : std::initializer_list<QWidget*>{bgView1_, bgView2_, submitButton_})
        addSubview(bgScrollView_, v);
}

void LuvoSignUpViewController::settingBorder()
{
    for (View* box : {bgView1_, bgView2_}) {
        ViewLayer::of(box)->setBorderWidth(LuvoPalette::kHairlineWidth);
        ViewLayer::of(box)->setBorderColor(LuvoPalette::kHairline);
    }
    for (View* line : std::as_const(lines_)) {
        const QRectF frame = viewFrame(line);
        setViewFrame(line, QRectF(frame.x(), frame.y(), frame.width(), LuvoPalette::kHairlineWidth));
        setViewBackgroundColor(line, LuvoPalette::kHairline);
    }
}

void LuvoSignUpViewController::fillBoundPhone()
{
    QPointer<LuvoSignUpViewController> self(this);
    AccountBindingManager::getBindAccount([self](const std::optional<QList<BindingInfo>>& rows, LuvoRequest::Ending) {
        if (!self || !rows || rows->size() < 3)
            return;
        const BindingInfo& phone = rows->at(2);
        if (phone.type == kBoundPhoneType && phone.status == kBoundStatus)
            self->phoneNumTextField_->setText(phone.desc);
    });
}

// --- Typing -------------------------------------------------------------------------------------

bool LuvoSignUpViewController::allFilled(const QString& phone, const QString& qq, const QString& age,
                                         const QString& area) const
{
    return phone.size() == kPhoneLength && !qq.isEmpty() && !age.isEmpty() && !area.isEmpty();
}

bool LuvoSignUpViewController::textFieldShouldChangeCharactersInRangeReplacementString(TextField* field,
                                                                                       TextRange range,
                                                                                       const QString& s)
{
    if (field == areaTextField_)
        return false; // the area comes from the city picker only
    if (field != phoneNumTextField_ && field != QQNumTextField_ && field != ageTextField_)
        return true;
    if (s == QLatin1String(" ") || s == QLatin1String("\n"))
        return false;
    const QString t = field->text().replace(range.location, range.length, s);
    const int limit = field == phoneNumTextField_ ? kPhoneLength : field == QQNumTextField_ ? kQQLength : kAgeLength;
    if (s.isEmpty()) {
        const bool broken = field == phoneNumTextField_ ? t.size() != kPhoneLength : t.isEmpty();
        if (broken)
            submitButton_->setEnabled(false);
        return true;
    }
    const QString phone = field == phoneNumTextField_ ? t : phoneNumTextField_->text();
    const QString qq = field == QQNumTextField_ ? t : QQNumTextField_->text();
    const QString age = field == ageTextField_ ? t : ageTextField_->text();
    if (allFilled(phone, qq, age, areaTextField_->text()))
        submitButton_->setEnabled(true);
    // Every character of the replacement must be a digit, a pasted text too.
    if (!allDigits(s))
        return false;
    if (field == ageTextField_ && t.startsWith(QLatin1Char('0')))
        return false;
    if (t.size() < limit)
        return true;
    field->setText(t.left(limit));
    return false;
}

void LuvoSignUpViewController::textFieldEditchange(TextField* textField)
{
    if (textField->text().isEmpty())
        submitButton_->setEnabled(false);
}

void LuvoSignUpViewController::textFieldDidBeginEditing(TextField* textField)
{
    const QRectF frame = viewFrame(bgScrollView_);
    const bool tall = viewBounds(view()).height() + 64 > 480;
    ViewAnimation::animateWithDuration(250, [this, frame, tall, textField] {
        bgScrollView_->setContentSize(QSizeF(frame.width(), frame.height() + (tall ? kFocusLift : 160)));
        if (tall)
            bgScrollView_->setContentOffset(QPointF(frame.x(), frame.y() + kFocusLift));
        else if (textField == phoneNumTextField_)
            bgScrollView_->setContentOffset(QPointF(0, 0));
        else if (textField == QQNumTextField_)
            bgScrollView_->setContentOffset(QPointF(frame.x(), frame.y() + 60));
        else if (textField == ageTextField_)
            bgScrollView_->setContentOffset(QPointF(frame.x(), frame.y() + 160));
    });
}

void LuvoSignUpViewController::touchesBegan()
{
    const QSizeF size = viewFrame(bgScrollView_).size();
    ViewAnimation::animateWithDuration(250, [this, size] {
        bgScrollView_->setContentSize(size);
        bgScrollView_->setContentOffset(QPointF(0, 0));
    });
    for (TextField* field : {phoneNumTextField_, QQNumTextField_, ageTextField_})
        field->resignFirstResponder();
}

// --- Area and submit ----------------------------------------------------------------------------

void LuvoSignUpViewController::onAreaButton()
{
    touchesBegan();
    auto* picker = new LuvoAreaViewController;
    picker->setDelegate2(this);
    if (NavigationController* nav = navigationController())
        nav->pushViewController(picker, true);
}

void LuvoSignUpViewController::selectedArea(const QString& text)
{
    areaTextField_->setText(text);
    submitButton_->setEnabled(phoneNumTextField_->text().size() == kPhoneLength && !QQNumTextField_->text().isEmpty() &&
                              !areaTextField_->text().isEmpty());
}

void LuvoSignUpViewController::onSubmitButton()
{
    touchesBegan();
    if (!LuvoTools::isMobileNumber(phoneNumTextField_->text())) {
        showToastView(localizedString(QStringLiteral("Enter a correct phone num")));
        return;
    }
    if (QQNumTextField_->text().size() <= 4) {
        showToastView(localizedString(QStringLiteral("QQ 5~16")));
        return;
    }
    if (!LuvoTools::checkNetworkConnection())
        return;
    auto param = std::make_shared<HttpRequestSignUpParam>();
    param->phone = phoneNumTextField_->text();
    param->qq = QQNumTextField_->text();
    param->age = ageTextField_->text();
    param->city = areaTextField_->text();
    param->matchId = matchId_;
    requestSignUp(param);
}

void LuvoSignUpViewController::requestSignUp(const std::shared_ptr<HttpRequestSignUpParam>& param)
{
    showLoadingView(QString());
    LuvoRequest::sendForCode(this, param, [this](int tagCode, const QVariantMap&) {
        hideLoadingView();
        switch (tagCode) {
        case 0: showNoticeView(); break;
        case kTagNoSuchMatch: showToastView(localizedString(QStringLiteral("The match was not found info"))); break;
        case kTagSignedUp: showToastView(localizedString(QStringLiteral("The user has Signed up"))); break;
        case kTagSignUpOver: showToastView(localizedString(QStringLiteral("Sign up over"))); break;
        case kTagCodeTokenInvalid: break; // the invalid-login alert speaks
        default: showToastView(localizedString(QStringLiteral("Submit Failed"))); break;
        }
    });
}

void LuvoSignUpViewController::showNoticeView()
{
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->showPlainTextNoticeView(view(), localizedString(QStringLiteral("Sign up success")),
                                         localizedString(QStringLiteral("Sign up success describe")),
                                         localizedString(QStringLiteral("I Got It")),
                                         localizedString(QStringLiteral("Enter the stage")), 0, this);
}

void LuvoSignUpViewController::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}

void LuvoSignUpViewController::clickedCancelButton()
{
    hideNoticeView();
    onBackButtonTaped(nullptr);
}

void LuvoSignUpViewController::clickedConfirmButton()
{
    hideNoticeView();
    // The form leaves the stack, so leaving the room comes back to the contest's details.
    if (NavigationController* nav = context().app->navController()) {
        std::vector<ViewController*> stack = nav->viewControllers();
        if (!stack.empty()) {
            stack.pop_back();
            nav->setViewControllers(stack, false);
        }
    }
    context().app->enterVideoChatRoomWithExtraInfo(currentUserCredentials().userId, {});
}
