// The card of a system notice: title with the "new" dot, time, the description on as many lines
// as it needs and, when the notice has one, its picture as a button that asks the delegate to
// show it (the rest of the card takes no tap).
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "platform/uikit/button.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/view.h"

#include <QPointer>

class LuvoSystemNoticeView;

class LuvoSystemNoticeViewDelegate : public Protocol {
public:
    virtual void lookSystemNoticeImageView(int index) { notImplemented(); }
};

class LuvoSystemNoticeView : public View {
    Q_OBJECT
public:
    explicit LuvoSystemNoticeView(const FetchMessageInfo& info);

    // The card's height without the row's 10 points.
    static int getViewHeightWithInfo(const FetchMessageInfo& info);

    LuvoSystemNoticeViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(LuvoSystemNoticeViewDelegate* delegate) { delegate_ = delegate; }
    Button* imageButton() const { return imageButton_; }

private:
    WeakDelegate<LuvoSystemNoticeViewDelegate> delegate_;
    QPointer<Button> imageButton_;
};
