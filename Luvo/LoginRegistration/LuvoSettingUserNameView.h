// The two-step dialog that gives the account a new login name: a notice first, then a form with
// the new name and the current password. The password is checked against the stored login
// before anything is sent, and goes to the server with the current name so that it checks it
// too. The caller adds the view; it removes itself on cancel and on success. Main thread.
#pragma once

#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/PWDTextField.h"

#include "platform/uikit/text_input.h"
#include "platform/uikit/view.h"

#include <QPointer>

class LuvoAccountFormSource;
class PWDTextField;

class LuvoSettingUserNameView : public View, public LuvoNoticeViewDelegate, public TextFieldDelegate {
    Q_OBJECT
public:
    static constexpr int kFirstStepTag = 134564;
    static constexpr int kFormTag = 134898;
    static constexpr int kSuccess = 0;
    static constexpr int kIllegalName = 1410103;
    static constexpr int kNameTaken = 1410007;

    explicit LuvoSettingUserNameView(const QRectF& frame);
    ~LuvoSettingUserNameView() override;

    LuvoNoticeView* noticeView() const { return noticeView_; }
    TextField* tf1() const { return tf1_; }
    PWDTextField* tf2() const { return tf2_; }
    // Where the success toast shows, as the dialog closes: the window its screen gives (the
    // entry points' window view); the dialog's parent without one.
    void setToastHost(QWidget* host) { toastHost_ = host; }

    void clickedConfirmButton() override;
    void clickedCancelButton() override;
    void onBtnChangeUserName();
    void hideNoticeView();
    void keyboardWillShow(const Notification& notification);
    void textFieldEditchange(TextField* textField);
    bool textFieldShouldReturn(TextField* textField) override;
    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField, TextRange range,
                                                                 const QString& string) override;

private:
    void showForm();
    void sendRename(const QString& oldName, const QString& newName, const QString& password);
    void showToast(QWidget* on, const QString& key);

    QPointer<LuvoNoticeView> noticeView_;
    QPointer<TextField> tf1_;
    QPointer<PWDTextField> tf2_;
    QPointer<QObject> loadingView_;
    QPointer<QWidget> toastHost_;
    LuvoAccountFormSource* source_; // a child: its request ends with the dialog
};
