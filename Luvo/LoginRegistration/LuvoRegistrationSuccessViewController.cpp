#include "Luvo/LoginRegistration/LuvoRegistrationSuccessViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LoginRegistration/LoginWidgets.h"
#include "Luvo/LoginRegistration/LuvoSmsCodes.h"

#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/HttpResponseResult.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/ProfileRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include "platform/diagnostics.h"
#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view.h"

#include <algorithm>

namespace {

constexpr QRectF kUpBgImageViewFrame(10, 10, 300, 176);
constexpr QRectF kUserIdCaptionFrame(20, 18, 80, 36);
constexpr QRectF kUserIdLabelFrame(100, 18, 200, 36);
constexpr QRectF kNicknameFrame(20, 58, 80, 36);
constexpr QRectF kNicknameFieldFrame(100, 58, 200, 36);
constexpr QRectF kSexViewFrame(20, 98, 280, 36);
constexpr QRectF kGenderFrame(0, 0, 80, 36);
constexpr QRectF kMaleButtonFrame(80, 0, 90, 36);
constexpr QRectF kFemaleButtonFrame(180, 0, 90, 36);
constexpr QRectF kInviterLabelFrame(20, 138, 80, 36);
constexpr QRectF kInviterFieldFrame(100, 138, 200, 36);
constexpr QRectF kRecommendedViewFrame(0, 196, 320, 92);
constexpr QRectF kRecommendedTitleFrame(10, 0, 300, 22);
constexpr QRectF kEnterButtonFrame(10, 300, 300, 42);
constexpr QRectF kTickFrame(57, 47, 15, 15);
constexpr QRectF kNameFrame(0, 0, 72, 16);

} // namespace

using namespace LuvoSmsCodes;

namespace {

Label* makeLabel(QWidget* parent, const QString& key, const QRectF& frame)
{
    auto* label = new Label;
    label->setText(localizedString(key));
    label->setTextColor(LuvoPalette::kNoteText);
    setViewFrame(label, frame);
    addSubview(parent, label);
    return label;
}

TextField* makeField(QWidget* parent, const QString& name, const QRectF& frame)
{
    auto* field = new TextField;
    field->setObjectName(name);
    field->setBorderStyle(TextField::BorderStyle::RoundedRect);
    field->setAutocorrection(false);
    setViewFrame(field, frame);
    addSubview(parent, field);
    return field;
}

Button* makeGenderButton(QWidget* parent, const QString& name, const QString& key, const QRectF& frame)
{
    auto* button = new Button;
    button->setObjectName(name);
    button->setTitleForState(localizedString(key));
    button->setTitleColorForState(LuvoPalette::kNoteText);
    button->setTitleColorForState(LuvoPalette::kAccent, ControlStateSelected);
    setViewFrame(button, frame);
    addSubview(parent, button);
    return button;
}

} // namespace

LuvoRegistrationSuccessViewController::LuvoRegistrationSuccessViewController(QObject* parent)
    : LuvoBaseViewController(parent)
{
    setNvBarButtonType(0); // no way back
}

std::shared_ptr<MeInfo> LuvoRegistrationSuccessViewController::myInfo() const
{
    LuvoAccountEntryPoints* app = context().account;
    std::shared_ptr<MeInfo> user = app ? app->userDetailInfo() : nullptr;
    return user ? user : std::make_shared<MeInfo>();
}

QString LuvoRegistrationSuccessViewController::textFieldSubstring(const QString& text)
{
    return text.size() > kMaxNicknameLength ? text.left(kMaxNicknameLength) : text;
}

void LuvoRegistrationSuccessViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    const std::shared_ptr<MeInfo> user = myInfo();
    setTitle(localizedString(QStringLiteral("RegisterSuccess")));
    navigationItem()->setHidesBackButton(true);
    setFormBackground(view());
    view()->installEventFilter(this);

    upBgImageView_ = new ImageView;
    upBgImageView_->setObjectName(QStringLiteral("upBgImageView"));
    setViewFrame(upBgImageView_, kUpBgImageViewFrame);
    setViewBackgroundColor(upBgImageView_, Qt::white);
    ViewLayer::of(upBgImageView_)->setBorderWidth(0.6);
    ViewLayer::of(upBgImageView_)->setBorderColor(LuvoPalette::kHairline);
    addSubview(view(), upBgImageView_);

    makeLabel(view(), QStringLiteral("User ID"), kUserIdCaptionFrame);
    userIdLabel_ = new Label;
    userIdLabel_->setObjectName(QStringLiteral("userIdLabel"));
    userIdLabel_->setText(QString::number(user->userId));
    userIdLabel_->setTextColor(LuvoPalette::kAccent);
    setViewFrame(userIdLabel_, kUserIdLabelFrame);
    addSubview(view(), userIdLabel_);

    makeLabel(view(), QStringLiteral("Nickname"), kNicknameFrame);
    nicknameField_ = makeField(view(), QStringLiteral("nicknameField"), kNicknameFieldFrame);
    nicknameField_->setText(textFieldSubstring(user->nickname));
    tempNickname_ = nicknameField_->text();
    nicknameField_->setDelegate(this);
    nicknameField_->addTarget(
        this, [this](TextField* f) { textFieldEditchange(f); }, TextFieldEvent::EditingChanged);

    sexView_ = new View;
    setViewFrame(sexView_, kSexViewFrame);
    addSubview(view(), sexView_);
    makeLabel(sexView_, QStringLiteral("Gender"), kGenderFrame);
    maleButton_ = makeGenderButton(sexView_, QStringLiteral("maleButton"), QStringLiteral("Male"), kMaleButtonFrame);
    femaleButton_ =
        makeGenderButton(sexView_, QStringLiteral("femaleButton"), QStringLiteral("Female"), kFemaleButtonFrame);
    for (Button* button : {maleButton_, femaleButton_})
        button->addTarget(this, [this](Button* b) { onGenderButton(b); });
    maleButton_->setSelected(user->gender != 0);
    femaleButton_->setSelected(user->gender == 0);

    inviterLabel_ = makeLabel(view(), QStringLiteral("Invitation code"), kInviterLabelFrame);
    inviterField_ = makeField(view(), QStringLiteral("inviterField"), kInviterFieldFrame);
    inviterField_->setPlaceholder(localizedString(QStringLiteral("Inviter ID (optional)")));

    recommendedView_ = new View;
    recommendedView_->setObjectName(QStringLiteral("recommendedView"));
    setViewFrame(recommendedView_, kRecommendedViewFrame);
    addSubview(view(), recommendedView_);
    makeLabel(recommendedView_, QStringLiteral("Recommended for you"), kRecommendedTitleFrame);

    enterButton_ = new Button;
    enterButton_->setObjectName(QStringLiteral("enterButton"));
    enterButton_->setTitleForState(localizedString(QStringLiteral("Enter")));
    enterButton_->setTitleColorForState(Qt::white);
    LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(
        enterButton_, QStringLiteral("Login-&-Register_btn1_normal"), QStringLiteral("Login-&-Register_btn1_pressed"));
    enterButton_->setEnabled(tempNickname_.size() > 2);
    enterButton_->addTarget(this, [this](Button*) { onEnterButton(); });
    setViewFrame(enterButton_, kEnterButtonFrame);
    addSubview(view(), enterButton_);

    layoutFollowViews();
}

// --- Recommended users ---------------------------------------------------------------------------

void LuvoRegistrationSuccessViewController::layoutFollowViews()
{
    const std::shared_ptr<MeInfo> user = myInfo();
    if (user->followArray.isEmpty())
        return;
    if (user->followArray.size() > kMaxRecommended)
        user->followArray = user->followArray.mid(0, kMaxRecommended);
    const QList<std::shared_ptr<UserInfo>> users = recordsOf<UserInfo>(user->followArray);
    for (int i = 0; i < users.size(); ++i) {
        auto* avatar = new Button;
        avatar->setObjectName(QStringLiteral("avatarButton%1").arg(i));
        setViewFrame(avatar, {10.0 + 76 * i, 25, 72, 62});
        setClipsToBounds(avatar, true);
        WebImage::setImageWithURL(avatar, users[i]->portrait_path_128, Image::imageNamed(QStringLiteral("bg-1")));
        setViewTag(avatar, i);
        avatar->addTarget(this, [this](Button* b) { onSelectButton(b); });
        addSubview(recommendedView_, avatar);

        auto* tick = new Button;
        tick->setObjectName(QStringLiteral("tickButton%1").arg(i));
        setViewFrame(tick, kTickFrame);
        tick->setImageForState(Image::imageNamed(QStringLiteral("enroll_select_normal")));
        tick->setImageForState(Image::imageNamed(QStringLiteral("enroll_select_normal")), ControlStateHighlighted);
        tick->setImageForState(Image::imageNamed(QStringLiteral("enroll_select_pressed")), ControlStateSelected);
        setViewTag(tick, kTickTag);
        tick->addTarget(this, [this](Button* b) { onSelectButton(b); });
        addSubview(avatar, tick);

        auto* name = new Label;
        name->setText(users[i]->nickname);
        name->setTextAlignment(Qt::AlignCenter);
        name->setTextColor(Qt::white);
        name->setFont(QFont(name->font().family(), 10));
        setViewBackgroundColor(name, LuvoPalette::kLightShade);
        setViewFrame(name, kNameFrame);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        addSubview(avatar, name);
    }
}

QList<Button*> LuvoRegistrationSuccessViewController::avatarButtons() const
{
    QList<Button*> buttons;
    for (int i = 0; i < kMaxRecommended; ++i) {
        if (auto* b = recommendedView_->findChild<Button*>(QStringLiteral("avatarButton%1").arg(i)))
            buttons << b;
    }
    return buttons;
}

void LuvoRegistrationSuccessViewController::onSelectButton(Button* sender)
{
    Button* avatar = viewTag(sender) == kTickTag ? qobject_cast<Button*>(sender->parentWidget()) : sender;
    Button* tick = avatar ? qobject_cast<Button*>(viewWithTag(avatar, kTickTag)) : nullptr;
    if (!tick)
        return;
    tick->setSelected(!tick->isSelected());
    const QList<std::shared_ptr<UserInfo>> users = recordsOf<UserInfo>(myInfo()->followArray);
    const int index = viewTag(avatar);
    if (index < 0 || index >= users.size())
        return;
    const int userId = users[index]->userId;
    if (tick->isSelected())
        selectedArray_.append(userId);
    else
        selectedArray_.removeAll(userId);
}

void LuvoRegistrationSuccessViewController::onGenderButton(Button* sender)
{
    maleButton_->setSelected(sender == maleButton_);
    femaleButton_->setSelected(sender == femaleButton_);
}

// --- Input ---------------------------------------------------------------------------------------

bool LuvoRegistrationSuccessViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    TextField* textField, TextRange range, const QString& string)
{
    if (textField != nicknameField_)
        return true;
    if (string == QLatin1String(" ") || string == QLatin1String("\n"))
        return false;
    QString result = textField->text();
    result.replace(range.location, range.length, string);
    if (string.isEmpty()) {
        if (result.size() <= 2)
            enterButton_->setEnabled(false);
        return true;
    }
    if (result.size() > 2)
        enterButton_->setEnabled(true);
    if (result.size() >= kMaxNicknameLength) {
        textField->setText(result.left(kMaxNicknameLength));
        return false;
    }
    return true;
}

void LuvoRegistrationSuccessViewController::textFieldEditchange(TextField* textField)
{
    if (textField->text().isEmpty())
        enterButton_->setEnabled(false);
}

void LuvoRegistrationSuccessViewController::endEditing()
{
    nicknameField_->resignFirstResponder();
    inviterField_->resignFirstResponder();
}

bool LuvoRegistrationSuccessViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view() && event->type() == QEvent::MouseButtonPress && nicknameField_)
        endEditing();
    return LuvoBaseViewController::eventFilter(watched, event);
}

// --- Enter ---------------------------------------------------------------------------------------

void LuvoRegistrationSuccessViewController::onEnterButton()
{
    const std::shared_ptr<MeInfo> user = myInfo();
    const QString name = nicknameField_->text().trimmed();
    const std::pair<bool, const char*> checks[] = {
        {LuvoTools::validNicknameLength(name), textKey("Nickname length invalid")},
        {LuvoTools::validNickname(name), textKey("Username contain bad words.")},
        {inviterField_->text() != QString::number(user->userId), "Own ID as the invitation code is invalid"},
    };
    for (const auto& [passes, message] : checks) {
        if (!passes) {
            endEditing();
            showToastView(localizedString(QLatin1String(message)));
            return;
        }
    }
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView({});
    const int gender = maleButton_->isSelected() ? 1 : 0;
    if (name == user->nickname && user->gender == gender) {
        updateInfoAfterRegister();
        return;
    }
    auto param = std::make_shared<HttpRequestUpdateMyInfoParam>();
    param->nickname = name;
    param->gender = gender;
    param->city = user->city;
    LuvoRequest::sendForCode(this, param, [this, name, gender](int tagCode, const QVariantMap&) {
        const std::shared_ptr<MeInfo> me = myInfo();
        bool changed = false;
        if (tagCode == 0) {
            me->nickname = name;
            me->gender = gender;
            changed = true;
        } else if (tagCode == kTagCodeTokenInvalid) {
            // The invalid-login alert answers it and the form closes as after a success, without
            // the follows: the server refuses that token for them too.
            leave();
            return;
        } else if (tagCode == kTagNicknameRepeat) {
            showToastView(localizedString(QStringLiteral("Nickname repeat")));
        } else if (tagCode != LuvoRequest::kNoReply) {
            LUVO_LOG(QStringLiteral("update my info failed: %1").arg(tagCode));
        }
        // A failure keeps the old profile; without an old nickname the user must try again.
        if (!changed && me->nickname.isEmpty()) {
            hideLoadingView();
            return;
        }
        updateInfoAfterRegister();
    });
}

void LuvoRegistrationSuccessViewController::updateInfoAfterRegister()
{
    if (selectedArray_.isEmpty()) {
        leave();
        return;
    }
    const std::shared_ptr<MeInfo> user = myInfo();
    auto param = std::make_shared<HttpRequestUpdateInfoAfterRegisterParam>();
    param->gender = user->gender;
    param->city = user->city;
    if (nicknameField_->text() != tempNickname_)
        param->nickname = nicknameField_->text();
    QStringList ids;
    for (int id : selectedArray_)
        ids << QString::number(id);
    param->followedIds = ids.join(u',');
    const int follows = int(selectedArray_.size());
    LuvoRequest::sendForCode(this, param, [this, follows](int tagCode, const QVariantMap&) {
        if (tagCode == 0)
            myInfo()->followCount += follows; // the users actually followed
        else if (tagCode == kTagNicknameRepeat)
            showToastView(localizedString(QStringLiteral("Nickname repeat")));
        else
            LUVO_LOG(QStringLiteral("reply code: %1").arg(tagCode));
        leave();
    });
}

void LuvoRegistrationSuccessViewController::leave()
{
    hideLoadingView();
    LuvoAccountEntryPoints* app = context().account;
    if (app)
        app->showTaskRewardViewAfterRegistration();
    NavigationController* nav = navigationController();
    if (!nav)
        return;
    if (app && app->isLoginViewShowing()) {
        nav->dismissViewController(true);
        return;
    }
    ViewController* before = app ? app->viewControllerBefore() : nullptr;
    const std::vector<ViewController*> stack = nav->viewControllers();
    if (before && std::find(stack.begin(), stack.end(), before) != stack.end())
        nav->popToViewController(before, true);
    else
        nav->popToRootViewController(true);
}
