// The chat screen of one group: the group's stored history page by page (20 at a time), new
// messages live from the group chat service, and an input bar that sends text with classic
// emoticons, pictures and held voice recordings. What it shows of the group comes from its data
// source (LuvoGroupChatDataSource), which builds and holds the chat rows the table draws. Own
// messages show at once and the rows' send monitor marks them failed unless the server's echo
// confirms them; failed ones are resent from a sheet. A group
// the user was removed from or that was dissolved shows its history read-only.
//
//   nav->pushViewController(new LuvoGroupChatViewController(group), true);
//
// Pictures and recording live in LuvoGroupChatViewControllerMedia.cpp. Main thread only.
#pragma once

#include "Luvo/Common/JyActionSheet.h"
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/LuvoRecordButton.h"
#include "Luvo/CommonTools/ScheduledTimer.h"
#include "Luvo/GroupChat/JyChatView.h"
#include "Luvo/GroupChat/LuvoEmojPanel.h"
#include "Luvo/GroupChat/LuvoGroupChatDataSource.h"
#include "Luvo/GroupChat/LuvoGroupChatVoiceInput.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "platform/uikit/image.h"
#include "platform/uikit/photo_browser.h"
#include "platform/uikit/text_input.h"

#include <QPointer>

#include <memory>

class Button;
class ImagePickerController;
class View;

enum GroupChatViewStatus {
    GroupChatViewKeyboard = 0,
    GroupChatViewMoreBox = 1,
    GroupChatViewEmotionPanel = 2,
    GroupChatViewNormal = 4,
    GroupChatViewAnimating = 5,
    GroupChatViewReadOnly = 6,
};

class LuvoGroupChatViewController : public LuvoBaseViewController,
                                    public JyChatViewDelagate,
                                    public TextFieldDelegate,
                                    public ActionSheetDelegate,
                                    public LuvoNoticeViewDelegate,
                                    public PhotoBrowserDelegate,
                                    public LuvoEmojPanelDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kSlideMs = 250;
    static constexpr double kPageTimeoutSeconds = LuvoGroupChatDataSource::kPageTimeoutSeconds;
    static constexpr qint64 kTextSendDelayMs = LuvoGroupChatDataSource::kTextSendDelayMs;
    static constexpr qreal kBarHeight = 44;
    static constexpr qreal kMoreBoxHeight = 110;
    static constexpr int kMaxRecordSeconds = LuvoGroupChatVoiceInput::kMaxRecordSeconds;
    static constexpr QSize kPictureBound{1080, 1080};

    explicit LuvoGroupChatViewController(std::shared_ptr<LuvoXMPPGroupObject> group, QObject* parent = nullptr);
    ~LuvoGroupChatViewController() override;

    std::shared_ptr<LuvoXMPPGroupObject> getGroupObject() const { return groupObject_; }

    // --- State (tests, the delegate) ------------------------------------------------------------
    int eViewStatus() const { return eViewStatus_; }
    // The held voice recording, with its state (made when the view loads).
    LuvoGroupChatVoiceInput* voiceInput() const { return voice_; }
    int fetchChatMsgCount() const { return dataSource_ ? dataSource_->pagesLoaded() : 0; }
    LuvoGroupChatDataSource* dataSource() const { return dataSource_; }
    JyChatView* chattingView() const { return chattingView_; }
    TextField* textField() const { return tf_; }
    QWidget* bottomView() const { return bottomView_; }
    JyMagicPannel* magicBox() const { return magicBox_; }
    LuvoRecordButton* recordButton() const { return btnRecording_; }
    JyActionSheet* actionSheetTryAgain() const { return actionSheetTryAgain_; }

    // --- Controls -------------------------------------------------------------------------------
    void onBtnSend();
    void onBtnText();
    void onBtnVoice();
    void onBtnSendEmotion();
    void onBtnSendMore();
    void onRightBarBtn();
    void onBackButtonTaped(QObject* sender) override;
    void onEmotionCode(const QString& code);

    // --- Emoticon panel (LuvoGroupChatViewControllerEmoj.cpp) ---------------------------------------
    void emojPanelDidClickDefaultEmoj(LuvoEmojPanel*, const QString& code) override;
    void emojPanelDidClickDeleteDefaultEmoj(LuvoEmojPanel*, const QString& code) override;
    void emojPanelDidClickEmoj(LuvoEmojPanel*, const LuvoEmojObjectPtr& emoj) override;
    void emojPanelNeedRecharge(LuvoEmojPanel* panel) override;
    void emojPanelDidPurchaseEmojPack(LuvoEmojPanel*, const LuvoEmojPackPtr& pack) override;
    LuvoEmojPanel* emojPanel() const { return emotionPannel_; }
    // A pack GIF: shown at once from its file, sent by its address; the message id, or null when
    // it cannot go.
    void sendEmoj(const LuvoEmojObjectPtr& emoj);
    QString sendEmojMessageWithNameAndEmojIdAndSize(const QString& url, const QString& name, int facePackId,
                                                    const QSizeF& size);

    // --- Pictures -------------------------------------------------------------------------------
    void onSelectAPicture();
    void onTakeAPhoto();
    // A picture the picker handed over (nullptr: nothing picked).
    void didFinishPickingImage(const ImagePtr& picture);
    void sendImageMessageWithImageAndImageUrlAndThumbUrl(const std::shared_ptr<JyMyImageRecord>& record,
                                                         const ImagePtr& picture, const QString& imageUrl,
                                                         const QString& thumbUrl);

    // --- Voice ------------------------------------------------------------------------------------
    // A finished recording (LuvoGroupChatVoiceInput): converted to AMR, shown, uploaded and sent.
    void sendRecording(const QString& wav, double seconds);
    void sendVoiceMessageWithDurationAndLocalUrlAndRemoteUrlMoveLocalWavFile(
        const std::shared_ptr<JyMyVoiceRecord>& record, double duration, const QString& localUrl,
        const QString& remoteUrl, const QString& wavPath);

    // --- Table ------------------------------------------------------------------------------------
    void requestMoreRecords(double time) override;
    void dragingBegan() override;
    void tryAgain(const JyChatRecordPtr& record) override;
    void onTextRecordDoubleTaped(const std::shared_ptr<JyTextRecord>& record) override;
    void onImageRecordTapped(const std::shared_ptr<JyImageRecord>& record) override;
    void onPortraitTapped(int userId) override;

    // --- Text field, sheet, notice ----------------------------------------------------------------
    bool textFieldShouldReturn(TextField* textField) override;
    void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) override;
    bool noticeViewClickedConfirmBtn(LuvoNoticeView* noticeView, Button* button) override;
    int numberOfPhotosInPhotoBrowser(PhotoBrowser* browser) override;
    QString photoBrowserPhotoAtIndex(PhotoBrowser* browser, int index) override;

    void autoLoginDidCompleted(bool succeeded) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    void buildInputBar();
    void setSendButtonShown(bool shown);
    void measureContentArea();
    void setSlideHeight(qreal height);
    bool inputBlocked() const { return voice_ && voice_->isBusy(); }
    bool navigationBlocked() const;

    // Hands what the data source reads to the table and the screen.
    void bindDataSource();
    void showPage(int count, bool first);
    void onPageTimeout(bool first);
    void rebuild();

    void sendTextMessage();
    void keyboardWillShow(const Notification& notification);
    void keyboardWillHide(const Notification& notification);
    void pullUpViewWithAnimationHeight(qint64 durationMs, qreal height, int finalStatus,
                                       std::function<void()> beforeAnimation = {});
    void resetViewWithAnimation();
    // Each slide of the bar (keyboard, panel, more box, reset) replaces the one before: only the
    // latest one's end sets the bar's state.
    int beginSlide() { return ++slide_; }
    bool isLatestSlide(int slide) const { return slide == slide_ && eViewStatus_ != GroupChatViewReadOnly; }
    void readOnly();
    void showRemovedNotice(const QString& content);
    void onGroupGone(bool destroyed);
    void onQuitted();
    void removeSelfFromNavigation(ViewController* replacement);
    void onApplicationBecomeActive();
    void onViewZoomedTextTaped(QWidget* zoomed);

    // Media (LuvoGroupChatViewControllerMedia.cpp).
    void presentPicker(int source);
    void dismissPicker();
    void resendMedia(const JyChatRecordPtr& record);

    std::shared_ptr<LuvoXMPPGroupObject> groupObject_;
    QPointer<View> viewForSlideUse_;
    qreal heightBackupForViewForSlideUse_ = -10000;
    QPointer<JyChatView> chattingView_;
    QPointer<View> bottomView_;
    QPointer<Button> btnSendMore_;
    QPointer<Button> btnSendEmotion_;
    QPointer<View> whiteArea_;
    QPointer<LuvoRecordButton> btnRecording_;
    QPointer<TextField> tf_;
    QPointer<Button> btnText_;
    QPointer<Button> btnVoice_;
    QPointer<Button> btnSend_;
    QPointer<JyMagicPannel> magicBox_;
    QPointer<LuvoEmojPanel> emotionPannel_;
    QPointer<JyActionSheet> actionSheetTryAgain_;
    JyChatRecordPtr resendRecord_; // the failed record the sheet offers to resend
    QPointer<ImagePickerController> imagePicker_;
    int eViewStatus_ = GroupChatViewNormal;
    int slide_ = 0;
    QPointer<LuvoGroupChatVoiceInput> voice_;
    QPointer<LuvoGroupChatDataSource> dataSource_; // made when the view loads
    bool inputDisabled_ = false;
};
