// The profile shown right after an account was made and signed in: the new user id, the nickname
// and gender to change, an invitation code, and up to four recommended users to follow. Enter
// saves what changed, follows the ticked users and leaves the registration flow (the whole modal
// login flow when it came from the login screen, else back to the screen registration started
// from); there is no way back. Main thread: the requests run on the global queue, every change to
// the user's record is made here.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"

#include "platform/uikit/text_input.h"

#include <QList>

#include <memory>

class Button;
class ImageView;
class Label;
class MeInfo;

class LuvoRegistrationSuccessViewController : public LuvoBaseViewController, public TextFieldDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxRecommended = 4;
    static constexpr int kTickTag = 888888;
    static constexpr int kMaxNicknameLength = 10;
    static constexpr int kTagNicknameRepeat = 5020102;

    explicit LuvoRegistrationSuccessViewController(QObject* parent = nullptr);

    int canInvite() const { return canInvite_; }
    void setCanInvite(int canInvite) { canInvite_ = canInvite; }
    QList<int> selectedArray() const { return selectedArray_; }
    QString tempNickname() const { return tempNickname_; }
    Label* userIdLabel() const { return userIdLabel_; }
    TextField* nicknameField() const { return nicknameField_; }
    TextField* inviterField() const { return inviterField_; }
    Button* maleButton() const { return maleButton_; }
    Button* femaleButton() const { return femaleButton_; }
    Button* enterButton() const { return enterButton_; }
    QWidget* recommendedView() const { return recommendedView_; }
    // The avatar buttons, by index.
    QList<Button*> avatarButtons() const;

    static QString textFieldSubstring(const QString& text);
    void layoutFollowViews();
    void onSelectButton(Button* sender);
    void onGenderButton(Button* sender);
    void onEnterButton();

    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField, TextRange range,
                                                                 const QString& string) override;
    void textFieldEditchange(TextField* textField);

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<MeInfo> myInfo() const;
    void endEditing();
    // After the profile step: follows the ticked users, then leaves.
    void updateInfoAfterRegister();
    void leave();

    QList<int> selectedArray_;
    QString tempNickname_;
    int canInvite_ = 0;
    ImageView* upBgImageView_ = nullptr;
    Label* userIdLabel_ = nullptr;
    TextField* nicknameField_ = nullptr;
    Label* inviterLabel_ = nullptr;
    TextField* inviterField_ = nullptr;
    QWidget* sexView_ = nullptr;
    Button* maleButton_ = nullptr;
    Button* femaleButton_ = nullptr;
    Button* enterButton_ = nullptr;
    QWidget* recommendedView_ = nullptr;
};
