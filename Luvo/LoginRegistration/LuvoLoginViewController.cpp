// The login form: fields, keyboard, the drop-down of remembered names, the outside-platform
// buttons and the web login page. The engine is in LuvoLoginEngine.cpp.
#include "Luvo/LoginRegistration/LuvoLoginViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LoginRegistration/LoginWidgets.h"
#include "Luvo/LoginRegistration/LuvoEnterPhoneNumViewController.h"
#include "Luvo/LoginRegistration/LuvoRegistrationViewController.h"
#include "Luvo/LoginRegistration/LuvoSmsCodes.h"

#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "Luvo/Common/PWDTextField.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/OpenSDK/LuvoWXAPI.h"

#include "platform/outside_platforms.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layer_transform.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/scroll_view.h"

#include <QMouseEvent>
#include <QtMath>

namespace {

constexpr QRectF kFieldFrame(10, 20, 300, 44);
constexpr QRectF kHeaderFrame(60, 20, 200, 44);
constexpr QRectF kCloseFrame(6, 20, 60, 44);
constexpr QRectF kTextFieldBgImageViewFrame(10, 20, 300, 89);
constexpr QRectF kPswordLabelFrame(10, 65, 300, 44);
constexpr QRectF kDropDownButtonFrame(266, 20, 44, 44);
constexpr QRectF kButtonsFrame(10, 128, 300, 134);
constexpr QRectF kPlatformRowFrame(0, 330, 320, 90);

TextField* makeAccountField(QWidget* parent, const QString& name)
{
    auto* field = new NameTextFieldWithClearButton;
    field->setObjectName(name);
    field->setPlaceholder(localizedString(QStringLiteral("PhoneNum/ID/Username")));
    field->setAutocapitalization(false);
    field->setAutocorrection(false);
    field->setClearButtonMode(TextField::ViewMode::WhileEditing);
    setViewFrame(field, kFieldFrame);
    addSubview(parent, field);
    return field;
}

Button* makeButton(QWidget* parent, const QString& name, const QString& title, const QRectF& frame)
{
    auto* button = new Button;
    button->setObjectName(name);
    button->setTitleForState(localizedString(title));
    setViewFrame(button, frame);
    addSubview(parent, button);
    return button;
}

} // namespace

LuvoLoginViewController::LuvoLoginViewController(QObject* parent)
    : LuvoBaseViewController(parent), myInfo_(std::make_shared<MeInfo>()), source_(new LuvoLoginSource(this))
{
    setTitle(localizedString(QStringLiteral("User Login")));
}

void LuvoLoginViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    if (!loginUrl_.isNull())
        buildWebLogin();
    else
        buildForm();
}

void LuvoLoginViewController::buildWebLogin()
{
    webView_ = new WebView;
    webView_->setObjectName(QStringLiteral("webView"));
    webView_->setDelegate(this);
    setViewFrame(webView_, viewBounds(view()));
    addSubview(view(), webView_);
    view()->installEventFilter(this);
    if (!LuvoTools::isNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    webView_->loadRequest(QUrl(loginUrl_));
}

void LuvoLoginViewController::buildForm()
{
    setFormBackground(view());
    auto* header = new Label;
    header->setText(title());
    header->setTextAlignment(Qt::AlignCenter);
    header->setFont(QFont(header->font().family(), 17));
    setViewFrame(header, kHeaderFrame);
    addSubview(view(), header);
    Button* close = makeButton(view(), QStringLiteral("closeButton"), QStringLiteral("Close"), kCloseFrame);
    close->setTitleColorForState(LuvoPalette::kAccent);
    close->addTarget(this, [this](Button*) { onCloseButtonTaped(); });

    bgScrollView_ = new ScrollView;
    bgScrollView_->setObjectName(QStringLiteral("bgScrollView"));
    setViewFrame(bgScrollView_, {0, 64, 320, Screen::kHeight - 64});
    addSubview(view(), bgScrollView_);
    bgScrollView_->installEventFilter(this);
    if (bgScrollView_->contentSize().height() <= kFormContentHeight)
        bgScrollView_->setContentSize({320, kFormContentHeight});

    textFieldBgImageView_ = new ImageView;
    setViewFrame(textFieldBgImageView_, kTextFieldBgImageViewFrame);
    addSubview(bgScrollView_, textFieldBgImageView_);
    LuvoIconManager::setImageViewWithImageName(textFieldBgImageView_, QStringLiteral("Login-&-Register_bg_3"));

    nicknameLabel_ = makeAccountField(bgScrollView_, QStringLiteral("nicknameLabel"));
    nicknameLabel2_ = makeAccountField(bgScrollView_, QStringLiteral("nicknameLabel2"));
    auto* password = new PWDTextField;
    pswordLabel_ = password;
    pswordLabel_->setObjectName(QStringLiteral("pswordLabel"));
    pswordLabel_->setPlaceholder(localizedString(QStringLiteral("密码")));
    setViewFrame(pswordLabel_, kPswordLabelFrame);
    addSubview(bgScrollView_, pswordLabel_);
    for (TextField* field : {nicknameLabel_, nicknameLabel2_, pswordLabel_}) {
        field->setDelegate(this);
        field->addTarget(
            this, [this](TextField* f) { textFieldEditchange(f); }, TextFieldEvent::EditingChanged);
        field->addTarget(
            this, [this](TextField* f) { textFieldEditBegin(f); }, TextFieldEvent::EditingDidBegin);
    }
    dropDownButton_ =
        makeButton(bgScrollView_, QStringLiteral("dropDownButton"), QStringLiteral("▾"), kDropDownButtonFrame);
    dropDownButton_->setTitleColorForState(LuvoPalette::kNoteText);
    dropDownButton_->addTarget(this, [this](Button*) { dropDownButtonClicked(); });

    buttons_ = new LuvoLoginButtons(kButtonsFrame);
    addSubview(bgScrollView_, buttons_);
    buttons_->onLogin = [this] { onLoginButton(); };
    buttons_->onRegister = [this] { onRegisterButton(); };
    buttons_->onForgetPassword = [this] { onForgetPswordButton(); };

    platformRow_ = new LuvoLoginPlatformRow(kPlatformRowFrame, nullptr);
    addSubview(bgScrollView_, platformRow_);
    platformRow_->onPlatformTap = [this](int tag) { otherLoginButtonClicked(tag); };

    nicknameLabel_->addTarget(
        this, [this](TextField* f) { autoCompleterTableView()->textFieldValueChanged(f); },
        TextFieldEvent::EditingChanged);
    if (!autoCompleterTableView()->dropdownListArray().isEmpty()) {
        nicknameLabel_->setText(autoCompleterTableView()->dropdownListArray().first().username);
        setViewHidden(nicknameLabel_, false);
        setViewHidden(nicknameLabel2_, true);
        setViewHidden(dropDownButton_, false);
    } else {
        setViewHidden(nicknameLabel_, true);
        setViewHidden(nicknameLabel2_, false);
        setViewHidden(dropDownButton_, true);
    }
    showOtherLoginView();
}

AutocompletionTableView* LuvoLoginViewController::autoCompleterTableView()
{
    if (!autoCompleterTableView_) {
        autoCompleterTableView_ = new AutocompletionTableView(nicknameLabel_, this, userLoginType_);
        autoCompleterTableView_->setAadelegate(this);
        addSubview(bgScrollView_, autoCompleterTableView_);
    }
    return autoCompleterTableView_;
}

void LuvoLoginViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    if (NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
}

void LuvoLoginViewController::viewDidAppear(bool animated)
{
    LuvoBaseViewController::viewDidAppear(animated);
    setPlatformDelegates(true);
}

void LuvoLoginViewController::viewWillDisappear(bool animated)
{
    LuvoBaseViewController::viewWillDisappear(animated);
    setPlatformDelegates(false);
    if (NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(false, animated);
}

void LuvoLoginViewController::setPlatformDelegates(bool set)
{
    LuvoAccountEntryPoints* app = context().account;
    if (!app)
        return;
    for (auto which :
         {LuvoAccountEntryPoints::kWeiXin, LuvoAccountEntryPoints::kSinaWeibo, LuvoAccountEntryPoints::kTencent,
          LuvoAccountEntryPoints::kKuaiBo, LuvoAccountEntryPoints::kKuaiWan}) {
        if (OtherPlatformAuth* auth = app->otherPlatformAuth(which))
            auth->setDelegate(set ? this : nullptr);
    }
}

// --- Outside-platform buttons -------------------------------------------------------------------

void LuvoLoginViewController::showOtherLoginView()
{
    if (LuvoTools::isIOS7orHigher()) {
        QRectF frame = viewFrame(platformRow_);
        frame.translate(0, -20);
        setViewFrame(platformRow_, frame);
    }
    QList<int> entries;
    if (QQLibrary::isQQInstalled())
        entries << 0;
    if (WeChatLibrary::isWXAppInstalled())
        entries << 1;
    entries << 2;
    // Before its first layout the view may not have its size yet: it will be the screen's width.
    const qreal viewWidth = viewFrame(view()).width() > 0 ? viewFrame(view()).width() : Screen::kWidth;
    platformRow_->showPlatforms(entries, viewWidth);
}

void LuvoLoginViewController::otherLoginButtonClicked(int tag)
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    LuvoAccountEntryPoints* app = context().account;
    const int index = tag - kPlatformButtonTag;
    if (!app || index < LuvoAccountEntryPoints::kTencent || index > LuvoAccountEntryPoints::kKuaiWan)
        return;
    if (OtherPlatformAuth* auth = app->otherPlatformAuth(LuvoAccountEntryPoints::OtherPlatform(index)))
        auth->authorize();
}

// --- Fields and keyboard ------------------------------------------------------------------------

TextField* LuvoLoginViewController::visibleAccountField() const
{
    if (nicknameLabel_ && !isViewHidden(nicknameLabel_))
        return nicknameLabel_;
    return nicknameLabel2_;
}

void LuvoLoginViewController::textFieldEditchange(TextField*)
{
    TextField* account = visibleAccountField();
    if (buttons_)
        buttons_->setLoginEnabled(account && !account->text().isEmpty() && !pswordLabel_->text().isEmpty());
}

bool LuvoLoginViewController::textFieldShouldReturn(TextField* textField)
{
    textField->resignFirstResponder();
    resignKeyBoard();
    if (textField == nicknameLabel_ || textField == nicknameLabel2_) {
        hideDropDownTableView(true);
        pswordLabel_->becomeFirstResponder();
    } else if (textField == pswordLabel_) {
        onLoginButton();
    }
    return true;
}

void LuvoLoginViewController::textFieldEditBegin(TextField*)
{
    if (!LuvoTools::isInch4() && bgScrollView_) {
        const QPointF offset(0, LuvoTools::isIOS7orHigher() ? 60 : 80);
        ViewAnimation::animateWithDuration(250, [this, offset] { bgScrollView_->setContentOffset(offset); });
    }
    if (isSelectedDropDownBtn_)
        hideDropDownTableView(true);
}

void LuvoLoginViewController::resignKeyBoard()
{
    if (!LuvoTools::isInch4() && bgScrollView_) {
        const QPointF offset(0, LuvoTools::isIOS7orHigher() ? -20 : 0);
        ViewAnimation::animateWithDuration(250, [this, offset] { bgScrollView_->setContentOffset(offset); });
    }
}

void LuvoLoginViewController::textFiledResignFirstResponder()
{
    for (TextField* field : {nicknameLabel_, nicknameLabel2_, pswordLabel_}) {
        if (field)
            field->resignFirstResponder();
    }
    if (!LuvoTools::isInch4())
        resignKeyBoard();
}

bool LuvoLoginViewController::eventFilter(QObject* watched, QEvent* event)
{
    // The web login page fills the view at every layout.
    if (event->type() == QEvent::Resize && watched == view() && webView_)
        setViewFrame(webView_, viewBounds(view()));
    // A tap on the form outside the fields (touchesBegan) closes the list and the keyboard.
    if (event->type() == QEvent::MouseButtonPress && (watched == bgScrollView_ || watched == view())) {
        if (isSelectedDropDownBtn_)
            hideDropDownTableView(true);
        for (TextField* field : {nicknameLabel_, nicknameLabel2_, pswordLabel_}) {
            if (field)
                field->resignFirstResponder();
        }
        resignKeyBoard();
    }
    return LuvoBaseViewController::eventFilter(watched, event);
}

// --- Drop-down ----------------------------------------------------------------------------------

void LuvoLoginViewController::dropDownButtonClicked()
{
    nicknameLabel_->resignFirstResponder();
    resignKeyBoard();
    AutocompletionTableView* list = autoCompleterTableView();
    list->gettignDropdownListArrayWithLoginType(userLoginType_);
    list->reloadData();
    hideDropDownTableView(list->dropdownListArray().isEmpty() || isSelectedDropDownBtn_);
}

void LuvoLoginViewController::hideDropDownTableView(bool hide)
{
    QMatrix4x4 turned;
    if (!hide)
        turned.rotate(180, 0, 0, 1);
    setLayerTransform(dropDownButton_, turned);
    dropDownButton_->setTitleForState(hide ? QStringLiteral("▾") : QStringLiteral("▴"));
    if (hide)
        autoCompleterTableView()->hideOptionsView();
    else
        autoCompleterTableView()->showOptionsView();
    isSelectedDropDownBtn_ = !hide;
}

void LuvoLoginViewController::changStateDropDownWithUsernameWithPassword(const QString& username, const QString&)
{
    if (!autoCompleterTableView()->dropdownListArray().isEmpty()) {
        setViewHidden(nicknameLabel_, false);
        nicknameLabel_->setText(username);
        setViewHidden(nicknameLabel2_, true);
        setLayerTransform(dropDownButton_, QMatrix4x4());
        dropDownButton_->setTitleForState(QStringLiteral("▾"));
    } else {
        setViewHidden(nicknameLabel_, true);
        setViewHidden(nicknameLabel2_, false);
        setViewHidden(dropDownButton_, true);
    }
    isSelectedDropDownBtn_ = false;
    textFieldEditchange(nullptr);
}

void LuvoLoginViewController::publicMethodWithLoginType(int)
{
    textFiledResignFirstResponder();
    pswordLabel_->setText({});
    AutocompletionTableView* list = autoCompleterTableView();
    list->gettignDropdownListArrayWithLoginType(userLoginType_);
    list->reloadData();
    if (!list->dropdownListArray().isEmpty()) {
        nicknameLabel_->setText(list->dropdownListArray().first().username);
        setViewHidden(nicknameLabel_, false);
        setViewHidden(nicknameLabel2_, true);
        setViewHidden(dropDownButton_, false);
    } else {
        setViewHidden(nicknameLabel_, true);
        setViewHidden(nicknameLabel2_, false);
        nicknameLabel_->setText({});
        nicknameLabel2_->setText({});
        setViewHidden(dropDownButton_, true);
    }
    hideDropDownTableView(true);
    textFieldEditchange(nullptr);
}

// --- Other buttons ------------------------------------------------------------------------------

void LuvoLoginViewController::onRegisterButton()
{
    showViewControllerAnimated(new LuvoRegistrationViewController, true);
}

void LuvoLoginViewController::onForgetPswordButton()
{
    auto* entry = new LuvoEnterPhoneNumViewController;
    entry->setSmsType(LuvoSmsCodes::kSmsTypeFindPassword);
    showViewControllerAnimated(entry, true);
}
