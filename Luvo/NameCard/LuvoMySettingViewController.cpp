#include "Luvo/NameCard/LuvoMySettingViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/ProfileRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/NameCard/LuvoPhotoUpload.h"

#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view.h"

namespace {

constexpr qreal kCaptionFontSize = 15;

constexpr int kNicknameMaxDigits = 6;
constexpr int kNicknameMin = 3;
constexpr int kNicknameMax = 10;
constexpr int kTagCodeNicknameTaken = 5020102;
constexpr int kMale = 1;
constexpr int kFemale = 0;
constexpr qreal kRowHeight = 44;
constexpr qreal kHeadRowHeight = 70;
constexpr qreal kPanelHeight = 250;

QString settingText(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

void setBorder(QWidget* view)
{
    ViewLayer::of(view)->setBorderWidth(LuvoPalette::kHairlineWidth);
    ViewLayer::of(view)->setBorderColor(LuvoPalette::kHairline);
}

} // namespace

LuvoMySettingViewController::LuvoMySettingViewController(QObject* parent) : LuvoBaseViewController(parent)
{
    upload_ = new LuvoPhotoUpload(
        this, {QStringLiteral("headPicker"), true, kPictureTypeHead, settingText("Picture upload failed")},
        [this](int, const QString& url, const QString&) { headPictureUploaded(url); });
}

std::shared_ptr<MeInfo> LuvoMySettingViewController::myInfo() const
{
    return context().app ? context().app->userDetailInfo() : nullptr;
}

Button* LuvoMySettingViewController::addSettingRow(const QRectF& frame, const char* name, const QString& title)
{
    auto* row = new Button(frame);
    row->setObjectName(QString::fromLatin1(name));
    setViewBackgroundColor(row, Qt::white);
    setBorder(row);
    auto* caption = new Label(QRectF(15, (frame.height() - 20) / 2, 100, 20));
    caption->setFont(systemFontOfSize(kCaptionFontSize));
    caption->setTextColor(LuvoPalette::kDarkText);
    caption->setText(title);
    setUserInteractionEnabled(caption, false);
    addSubview(row, caption);
    auto* arrow = new ImageView(Image::imageNamed(QStringLiteral("gray_accessoryarrow.png")));
    setViewFrame(arrow, QRectF(frame.width() - 22, (frame.height() - 16) / 2, 8.5, 16));
    setUserInteractionEnabled(arrow, false);
    addSubview(row, arrow);
    addSubview(view(), row);
    return row;
}

void LuvoMySettingViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(settingText("My Setting"));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    const std::shared_ptr<MeInfo> me = myInfo();
    originalGender_ = me && me->gender == kMale ? kMale : kFemale;

    const qreal width = viewBounds(view()).width();
    btnHeadIcon_ = addSettingRow(QRectF(0, 15, width, kHeadRowHeight), "btnHeadIcon", settingText("头像"));
    btnHeadIcon_->addTarget(this, [this](Button*) { onBtnHeadIcon(); });
    imgHeadIcon_ = new ImageView(QRectF(width - 84, 8, 54, 54));
    imgHeadIcon_->setObjectName(QStringLiteral("imgHeadIcon"));
    ViewLayer::of(imgHeadIcon_)->setCornerRadius(3);
    ViewLayer::of(imgHeadIcon_)->setMasksToBounds(true);
    setUserInteractionEnabled(imgHeadIcon_, false);
    addSubview(btnHeadIcon_, imgHeadIcon_);

    const qreal first = 15 + kHeadRowHeight + 15;
    btnCell0_ = addSettingRow(QRectF(0, first, width, kRowHeight), "btnCell0", settingText("昵称"));
    btnCell0_->addTarget(this, [this](Button*) { onBtnCell0(); });
    lblNickname_ = new Label(QRectF(110, 12, width - 140, 20));
    lblNickname_->setObjectName(QStringLiteral("lblNickname"));
    lblNickname_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblNickname_->setTextColor(LuvoPalette::kSecondaryText);
    setUserInteractionEnabled(lblNickname_, false);
    addSubview(btnCell0_, lblNickname_);

    // Neighbouring rows overlap by half a point so their borders make one line.
    btnCell1_ = addSettingRow(QRectF(0, first + kRowHeight - 0.5, width, kRowHeight), "btnCell1", settingText("性别"));
    btnCell1_->addTarget(this, [this](Button*) { onBtnCell1(); });
    imgGender_ = new ImageView(QRectF(width - 50, 14, 16, 16));
    imgGender_->setObjectName(QStringLiteral("imgGender"));
    setUserInteractionEnabled(imgGender_, false);
    addSubview(btnCell1_, imgGender_);

    btnCell2_ =
        addSettingRow(QRectF(0, first + 2 * kRowHeight - 1, width, kRowHeight), "btnCell2", settingText("城市"));
    btnCell2_->addTarget(this, [this](Button*) { onBtnCell2(); });
    lblCity_ = new Label(QRectF(110, 12, width - 140, 20));
    lblCity_->setObjectName(QStringLiteral("lblCity"));
    lblCity_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCity_->setTextColor(LuvoPalette::kSecondaryText);
    setUserInteractionEnabled(lblCity_, false);
    addSubview(btnCell2_, lblCity_);

    buildGenderPanel();
    layoutView();
}

void LuvoMySettingViewController::buildGenderPanel()
{
    const QRectF bounds = viewBounds(view());
    btnMask_ = new Button(bounds);
    setAutoresizingMask(btnMask_, kAutoresizingFlexibleSize);
    btnMask_->setObjectName(QStringLiteral("btnMask"));
    setViewBackgroundColor(btnMask_, LuvoPalette::kDimmingOverlay);
    setViewAlpha(btnMask_, 0);
    addSubview(view(), btnMask_);

    changeGenderView_ = new View(QRectF(0, kPanelHiddenY, bounds.width(), kPanelHeight));
    changeGenderView_->setObjectName(QStringLiteral("changeGenderView"));
    setViewBackgroundColor(changeGenderView_, Qt::white);
    addSubview(view(), changeGenderView_);

    const auto panelBackground = [](const char* name) -> ImagePtr {
        const ImagePtr image = Image::imageNamed(QString::fromLatin1(name));
        if (!image)
            return {};
        return LuvoIconManager::scaleImageToSize(image->stretchableImageWithLeftCapWidthTopCapHeight(17, 0),
                                                 QSizeF(227, 58));
    };
    const ImagePtr normal = panelBackground("room-btn-n-2");
    const ImagePtr pressed = panelBackground("room-btn-p-2");
    const auto genderButton = [this](const QRectF& frame, const char* name, int tag, const char* title,
                                     const char* icon) {
        auto* button = new Button(frame);
        button->setObjectName(QString::fromLatin1(name));
        setViewTag(button, tag);
        button->setTitleForState(settingText(title));
        button->setTitleColorForState(LuvoPalette::kDarkText);
        button->setTitleColorForState(LuvoPalette::kAccent, ControlStateSelected);
        button->setImageForState(Image::imageNamed(QString::fromLatin1(icon)));
        setBorder(button);
        button->addTarget(this, [this](Button* sender) { onGenderButton(sender); });
        addSubview(changeGenderView_, button);
        return button;
    };
    const qreal w = bounds.width();
    maleButton_ = genderButton(QRectF(20, 30, w / 2 - 30, 60), "maleButton", 1, "男", "men-1");
    femaleButton_ = genderButton(QRectF(w / 2 + 10, 30, w / 2 - 30, 60), "femaleButton", 0, "女", "women-1");

    const auto panelButton = [&](const QRectF& frame, const char* name, const char* title) {
        auto* button = new Button(frame);
        button->setObjectName(QString::fromLatin1(name));
        button->setBackgroundImageForState(normal);
        button->setBackgroundImageForState(pressed, ControlStateHighlighted);
        button->setTitleForState(settingText(title));
        button->setTitleColorForState(LuvoPalette::kAccent);
        setBorder(button);
        addSubview(changeGenderView_, button);
        return button;
    };
    changeGenderOKButton_ = panelButton(QRectF((w - 227) / 2, 110, 227, 50), "changeGenderOKButton", "确定");
    changeGenderOKButton_->addTarget(this, [this](Button*) { onChangeGenderOKButton(); });
    changeGenderCancelButton_ = panelButton(QRectF((w - 227) / 2, 175, 227, 50), "changeGenderCancelButton", "Cancel");
    changeGenderCancelButton_->addTarget(this, [this](Button*) { onChangeGenderCancelButton(); });
}

void LuvoMySettingViewController::layoutView()
{
    const std::shared_ptr<MeInfo> me = myInfo();
    if (!me)
        return;
    const bool male = me->gender == kMale;
    maleButton_->setSelected(male);
    femaleButton_->setSelected(!male);
    imgGender_->setImage(Image::imageNamed(male ? QStringLiteral("men-1") : QStringLiteral("women-1")));
    headPictureUrl_ = me->portrait_path_128;
    WebImage::setImageWithURL(imgHeadIcon_, headPictureUrl_,
                              Image::imageNamed(male ? QStringLiteral("man") : QStringLiteral("wommen")));
    lblNickname_->setText(me->nickname);
    lblCity_->setText(LuvoTools::getCityByCityId(me->city));
}

// ---- Nickname ---------------------------------------------------------------------------------------

void LuvoMySettingViewController::onBtnCell0()
{
    const std::shared_ptr<MeInfo> me = myInfo();
    nicknameDialog_ = LuvoNoticeView::loadFromNib();
    nicknameDialog_->setObjectName(QStringLiteral("nicknameDialog"));
    nicknameDialog_->setClickBackgroundToCancel(true);
    nicknameDialog_->showTextFieldNoticeView(view(), settingText("修改昵称"), me ? me->nickname : QString(), QString(),
                                             kNicknameMin, kNicknameMax, QString(), settingText("Save"), this);
}

bool LuvoMySettingViewController::noticeViewClickedConfirmBtn(LuvoNoticeView* noticeView, Button*)
{
    const QString name = noticeView->strEntered();
    const std::pair<bool, const char*> checks[] = {
        {LuvoTools::validNicknameLength(name), "Nickname length invalid"},
        {LuvoTools::validNickname(name), "Username contain bad words."},
        {!LuvoTools::nicknameWithNumberLengthWithNickName(kNicknameMaxDigits, name),
         "Nickname contains too many Numbers"},
    };
    for (const auto& [passes, key] : checks) {
        if (!passes) {
            showToastView(settingText(key));
            return false;
        }
    }
    noticeView->dismissNoticeView();
    const std::shared_ptr<MeInfo> me = myInfo();
    if (!me || name == me->nickname)
        return true;
    auto param = std::make_shared<HttpRequestUpdateMyInfoParam>();
    param->nickname = name;
    param->city = me->city;
    param->gender = me->gender;
    updateMyInfo(param);
    return true;
}

bool LuvoMySettingViewController::noticeViewClickedCancelBtn(LuvoNoticeView* noticeView, Button*)
{
    // A tap beside the panel gives up the new name: the dialog goes, and the keyboard with it.
    noticeView->finishEditing();
    noticeView->dismissNoticeView();
    return true;
}

// ---- Gender -----------------------------------------------------------------------------------------

void LuvoMySettingViewController::onBtnCell1()
{
    setViewAlpha(btnMask_, 0);
    bringSubviewToFront(view(), btnMask_);
    bringSubviewToFront(view(), changeGenderView_);
    ViewAnimation::animateWithDuration(kPanelDurationMs, [this] {
        setViewAlpha(btnMask_, 1);
        QRectF frame = viewFrame(changeGenderView_);
        frame.moveTop(0);
        setViewFrame(changeGenderView_, frame);
    });
}

void LuvoMySettingViewController::onGenderButton(Button* sender)
{
    const bool male = viewTag(sender) != 0;
    maleButton_->setSelected(male);
    femaleButton_->setSelected(!male);
    originalGender_ = male ? kMale : kFemale;
}

void LuvoMySettingViewController::closeGenderPanel()
{
    setViewAlpha(btnMask_, 1);
    QPointer<LuvoMySettingViewController> self(this);
    ViewAnimation::animateWithDuration(
        kPanelDurationMs,
        [this] {
            setViewAlpha(btnMask_, 0);
            QRectF frame = viewFrame(changeGenderView_);
            frame.moveTop(kPanelHiddenY);
            setViewFrame(changeGenderView_, frame);
        },
        [self](bool) {
            if (!self)
                return;
            const std::shared_ptr<MeInfo> me = self->myInfo();
            const bool male = me && me->gender == kMale;
            self->maleButton_->setSelected(male);
            self->femaleButton_->setSelected(!male);
        });
}

void LuvoMySettingViewController::onChangeGenderCancelButton()
{
    closeGenderPanel();
}

void LuvoMySettingViewController::onChangeGenderOKButton()
{
    closeGenderPanel();
    const std::shared_ptr<MeInfo> me = myInfo();
    const int stored = me && me->gender == kMale ? kMale : kFemale;
    if (!me || originalGender_ == stored)
        return;
    auto param = std::make_shared<HttpRequestUpdateMyInfoParam>();
    param->city = me->city;
    param->gender = originalGender_;
    updateMyInfo(param);
}

// ---- City -------------------------------------------------------------------------------------------

void LuvoMySettingViewController::onBtnCell2()
{
    auto* picker = new LuvoAreaViewController;
    picker->setDelegate2(this);
    if (navigationController())
        showViewControllerAnimated(picker, true);
    else
        delete picker;
}

void LuvoMySettingViewController::selectedCity(const CityInfo& city)
{
    const std::shared_ptr<MeInfo> me = myInfo();
    if (!me || city.cityId == me->city)
        return;
    auto param = std::make_shared<HttpRequestUpdateMyInfoParam>();
    param->city = city.cityId;
    param->gender = me->gender;
    updateMyInfo(param);
}

// ---- The request ------------------------------------------------------------------------------------

void LuvoMySettingViewController::updateMyInfo(const std::shared_ptr<HttpRequestUpdateMyInfoParam>& param)
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(QString());
    const QString nickname = param->nickname;
    const int gender = param->gender;
    const int city = param->city;
    LuvoRequest::send(
        this, param,
        [this, nickname, gender, city](const HttpResponseResult&) {
            hideLoadingView();
            if (const std::shared_ptr<MeInfo> me = myInfo()) {
                if (!nickname.isEmpty())
                    me->nickname = nickname;
                me->gender = gender;
                me->city = city;
            }
            layoutView();
        },
        [this](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            if (LuvoRequest::isTokenRefused(failure))
                return; // the invalid-login alert speaks
            if (!failure.isNoReply() && failure.tagCode == kTagCodeNicknameTaken)
                showToastView(settingText("Nickname repeat"));
            else
                showToastView(settingText("Failed to modify the settings"));
        });
}

// ---- Head picture -----------------------------------------------------------------------------------

void LuvoMySettingViewController::onBtnHeadIcon()
{
    auto* sheet = new ActionSheet(QString(), this, settingText("Cancel"), QString(),
                                  {settingText("ChoosePhoto"), settingText("TakePhoto")});
    sheet->setObjectName(QStringLiteral("headPictureSheet"));
    sheet->showInView(view());
}

void LuvoMySettingViewController::actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex)
{
    const int first = actionSheet->firstOtherButtonIndex();
    if (buttonIndex == first)
        upload_->presentPicker(ImagePickerController::SourceType::PhotoLibrary);
    else if (buttonIndex == first + 1)
        upload_->presentPicker(ImagePickerController::SourceType::Camera);
}

void LuvoMySettingViewController::uploadPhoto(const ImagePtr& image)
{
    upload_->upload(image);
}

void LuvoMySettingViewController::headPictureUploaded(const QString& url)
{
    const std::shared_ptr<MeInfo> me = myInfo();
    if (!me)
        return;
    me->portrait_path_128 = url + QStringLiteral("!128");
    me->portrait_path_256 = url + QStringLiteral("!256");
    me->portrait_path_1280 = url + QStringLiteral("!1280");
    me->portrait_path_original = url;
    headPictureUrl_ = me->portrait_path_128;
    WebImage::setImageWithURL(imgHeadIcon_, headPictureUrl_, Image::imageNamed(QStringLiteral("unkonwnHeadIcon")));
}
