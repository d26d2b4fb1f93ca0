// The phone-number unbinding: an overlay with the warning dialog that asks for the bound number
// typed again; "Unbind" is enabled only while the field holds digits. The view reports the typed
// number through `onConfirm`; its screen sends the request and hands the reply's code back to
// unbindFinished. Success runs the completion with YES once, clears the current user's number
// and removes the view; a wrong number or any other outcome keeps the dialog for another try.
// The number goes out after a quarter-second pass, while the loading indicator shows; a reply
// that the login is no longer valid takes the indicator down (the login alert follows).
// Cancel removes the view without running the completion. Main thread only.
#pragma once

#include "Luvo/Common/LuvoNoticeView.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/view.h"

#include <QPointer>

#include <functional>

class LuvoEntryPoints;
struct Notification;

class LuvoSetUnbindPhoneNumView : public View, public TextFieldDelegate {
    Q_OBJECT
public:
    static constexpr int kTagCodeNotTheBoundPhone = 10010401;
    static constexpr qreal kContentWidth = 280;
    static constexpr qint64 kSendPauseMs = 250;

    // `app`: the opening screen's entry points (the user's record, the window for the toasts).
    LuvoSetUnbindPhoneNumView(LuvoEntryPoints* app, const QRectF& frame,
                              std::function<void(bool unbound)> completeBlock);
    ~LuvoSetUnbindPhoneNumView() override;

    LuvoNoticeView* noticeView() const { return noticeView_; }
    TextField* unbindPhoneTextField() const { return unbindPhoneTextField_; }
    // The loading indicator while a request is under way, else nullptr.
    QObject* loadingView() const { return loadingView_; }

    // The confirm button's tap, with the typed number.
    std::function<void(qint64 phoneNum)> onConfirm;
    // The reply's TagCode (LuvoRequest::kNoReply when none came).
    void unbindFinished(int tagCode);
    void hideNoticeView();

    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField, TextRange range,
                                                                 const QString& string) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* unBindPhoneNumView();
    void requestUnbindPhoneNum();
    void hideLoadingView();
    void textFieldEditchange();
    void keyboardWillShow(const Notification& notification);
    void keyboardWillHide(const Notification& notification);

    LuvoEntryPoints* const app_;
    Retained<LuvoNoticeView> noticeView_;
    QPointer<TextField> unbindPhoneTextField_;
    QPointer<QObject> loadingView_;
    std::function<void(bool)> completeBlock_;
};
