// Sends a free-text suggestion of the logged-in user. Only an empty text is refused; what was
// typed is sent as it stands, blanks included. A refusal keeps the text for another try.
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"

#include <QPointer>

class FeedbackViewController : public LuvoBaseViewController, public TextViewDelegate {
    Q_OBJECT
public:
    explicit FeedbackViewController(QObject* parent = nullptr);

    TextView* feedBackTextView() const { return feedBackTextView_; }
    Label* placeholder() const { return placeholder_; }

    // The right-hand button: checks and sends.
    void oPinionBtnPre();
    void textViewDidChange(TextView* textView) override;

protected:
    void viewDidLoad() override;

private:
    void UserFeedbackAnalytic(const QString& content);

    QPointer<TextView> feedBackTextView_;
    QPointer<Label> placeholder_;
};
