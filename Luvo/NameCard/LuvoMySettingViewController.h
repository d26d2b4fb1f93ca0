// The logged-in user's own profile editor: head picture (picked, cropped and uploaded), nickname,
// gender and city. Every change goes to the server at once and, once taken, into the current user
// record itself, so every screen reading it shows the change.
//
//   showViewControllerAnimated(new LuvoMySettingViewController, true);
//
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoAreaViewController.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"

#include "platform/uikit/alert_view.h"
#include "platform/uikit/image_picker.h"

#include <QPointer>

class Button;
class HttpRequestUpdateMyInfoParam;
class ImageView;
class Label;
class LuvoPhotoUpload;
class MeInfo;
class View;

class LuvoMySettingViewController : public LuvoBaseViewController,
                                    public LuvoNoticeViewDelegate,
                                    public LuvoAreaViewControllerDelegate,
                                    public ActionSheetDelegate {
    Q_OBJECT
public:
    static constexpr int kPictureTypeHead = 0;
    static constexpr qint64 kPanelDurationMs = 250;
    static constexpr qreal kPanelHiddenY = -250;

    explicit LuvoMySettingViewController(QObject* parent = nullptr);

    // Shows the record.
    void layoutView();
    // Sends one change and applies it once the server has taken it.
    void updateMyInfo(const std::shared_ptr<HttpRequestUpdateMyInfoParam>& param);
    // The picture, as the picker hands it over, becomes the head picture.
    void uploadPhoto(const ImagePtr& image);

    void onBtnHeadIcon();
    void onBtnCell0();
    void onBtnCell1();
    void onBtnCell2();
    void onGenderButton(Button* sender);
    void onChangeGenderOKButton();
    void onChangeGenderCancelButton();

    int originalGender() const { return originalGender_; }
    ImageView* imgHeadIcon() const { return imgHeadIcon_; }
    Label* lblNickname() const { return lblNickname_; }
    ImageView* imgGender() const { return imgGender_; }
    Label* lblCity() const { return lblCity_; }
    Button* btnMask() const { return btnMask_; }
    View* changeGenderView() const { return changeGenderView_; }
    Button* maleButton() const { return maleButton_; }
    Button* femaleButton() const { return femaleButton_; }
    LuvoNoticeView* nicknameDialog() const { return nicknameDialog_; }
    // The address the head picture was last asked from.
    QString headPictureUrl() const { return headPictureUrl_; }

    void selectedCity(const CityInfo& city) override;
    bool noticeViewClickedConfirmBtn(LuvoNoticeView* noticeView, Button* button) override;
    bool noticeViewClickedCancelBtn(LuvoNoticeView* noticeView, Button* button) override;
    void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) override;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<MeInfo> myInfo() const;
    Button* addSettingRow(const QRectF& frame, const char* name, const QString& title);
    void buildGenderPanel();
    void closeGenderPanel();
    // The stored head picture's addresses join the record.
    void headPictureUploaded(const QString& url);

    int originalGender_ = 0;
    QString headPictureUrl_;
    QPointer<LuvoNoticeView> nicknameDialog_;
    LuvoPhotoUpload* upload_ = nullptr;

    Button* btnHeadIcon_ = nullptr;
    ImageView* imgHeadIcon_ = nullptr;
    Button* btnCell0_ = nullptr;
    Label* lblNickname_ = nullptr;
    Button* btnCell1_ = nullptr;
    ImageView* imgGender_ = nullptr;
    Button* btnCell2_ = nullptr;
    Label* lblCity_ = nullptr;
    Button* btnMask_ = nullptr;
    View* changeGenderView_ = nullptr;
    Button* maleButton_ = nullptr;
    Button* femaleButton_ = nullptr;
    Button* changeGenderOKButton_ = nullptr;
    Button* changeGenderCancelButton_ = nullptr;
};
