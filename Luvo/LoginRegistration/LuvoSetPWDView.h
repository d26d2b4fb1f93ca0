// The dialog that gives an account without a password its first one. The caller adds the view
// to a window or screen (it covers its frame) and may set completeBlock, which hears YES after
// the server took the password; the view removes itself on cancel and on success. Main thread.
#pragma once

#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/PWDTextField.h"

#include "platform/uikit/text_input.h"
#include "platform/uikit/view.h"

#include <QPointer>

#include <functional>

class LuvoAccountFormSource;

class LuvoSetPWDView : public View, public LuvoNoticePasswordHost, public TextFieldDelegate {
    Q_OBJECT
public:
    LuvoSetPWDView(const QRectF& frame, bool isClickedToCancel);
    ~LuvoSetPWDView() override;

    std::function<void(bool)> completeBlock() const { return completeBlock_; }
    void setCompleteBlock(std::function<void(bool)> block) { completeBlock_ = std::move(block); }
    LuvoNoticeView* noticeView() const { return noticeView_; }

    void onBtnConfirm();
    void hideNoticeView();
    void keyboardWillShow(const Notification& notification) override;
    void keyboardWillHide(const Notification& notification) override;
    void textFieldEditchange(TextField* textField) override;
    bool textFieldShouldReturn(TextField* textField) override;
    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField, TextRange range,
                                                                 const QString& string) override;

private:
    void sendPassword(const QString& password);

    LuvoAccountFormSource* source_; // a child: its request ends with the dialog
    QPointer<LuvoNoticeView> noticeView_;
    QPointer<TextField> pwdtf_;
    std::function<void(bool)> completeBlock_;
    QPointer<QObject> loadingView_;
};
