// The compose screen of a share to Sina Weibo: the user edits the text that goes out with the page
// address and the picture, picks the platform and sends. The text may take 136 characters minus the
// address's length.
//
//   auto* compose = new LuvoShareViewController;
//   compose->setInitSelBtnType(3);
//   compose->setStrTitle(title);
//   compose->setMsgText(text);
//   compose->setMsgUrl(url);
//   compose->setScreenShotImage(picture);
//   nav->pushViewControllerAnimated(compose, true);
//
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "Luvo/OpenSDK/SinaWeiboAuth.h"
#include "Luvo/OpenSDK/TencentAuth.h"
#include "Luvo/OpenSDK/WeiXinAuth.h"
#include "platform/uikit/image.h"
#include "platform/uikit/text_input.h"

#include <QPointer>

class Button;
class ImageView;
class Label;

// One object serves as the screen, the text view's delegate and the adapters' binding delegate.
// Changing the address or text after the view has loaded still affects what is sent, but not the
// limit or the text already on display.
class LuvoShareViewController : public LuvoBaseViewController,
                                public TextViewDelegate,
                                public OtherPlatformBindingDelegate {
    Q_OBJECT
public:
    static constexpr int kMessageLimit = 136;
    // The value of setInitSelBtnType that makes the Weibo button start selected.
    static constexpr int kSinaWeiboType = 3;

    // Adds only the Send bar item; the subviews are made in viewDidLoad, so the handlers check
    // their pointers first.
    LuvoShareViewController();

    int initSelBtnType() const { return initSelBtnType_; }
    void setInitSelBtnType(int type) { initSelBtnType_ = type; }
    QString strTitle() const { return strTitle_; }
    void setStrTitle(const QString& title) { strTitle_ = title; }
    QString msgText() const { return msgText_; }
    void setMsgText(const QString& text) { msgText_ = text; }
    QString msgUrl() const { return msgUrl_; }
    void setMsgUrl(const QString& url) { msgUrl_ = url; }
    ImagePtr screenShotImage() const { return screenShotImage_; }
    // May be null: the thumbnail is then hidden, and the send is handed the null picture.
    void setScreenShotImage(const ImagePtr& image) { screenShotImage_ = image; }
    // The full 136 until viewDidLoad takes off the address's length.
    int textLimitedLength() const { return textLimitedLength_; }

    void onSinaWeiboButtonClicked(Button* sender);
    void onSendBtnClicked();

    bool textViewShouldChangeTextInRangeReplacementText(TextView* textView, TextRange range,
                                                        const QString& text) override;
    void textViewDidChange(TextView* textView) override;

    void otherPlatformDidAutherized(OtherPlatformAuth* auth) override;
    void otherPlatformDidBindCompleted(OtherPlatformAuth* auth, const QString& error) override;
    void otherPlatformDidSendMsgCompleted(OtherPlatformAuth* auth, bool success) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    // Writes the number of characters left into countLabel_, at load and after each edit.
    void updateCount();

    int initSelBtnType_ = -1;
    QString strTitle_;
    QString msgText_;
    QString msgUrl_;
    ImagePtr screenShotImage_;
    int textLimitedLength_ = kMessageLimit;
    // The view tree holds these views; a QPointer turns null when its view is deleted, so a late
    // callback can test it.
    QPointer<ImageView> backgroundView_;
    QPointer<ImageView> thumbnailView_;
    QPointer<TextView> textView_;
    QPointer<Button> sinaWeiboButton_;
    QPointer<Label> countLabel_;
    // The button whose tap did not pass the auth check; null until that first happens, and then a
    // completed binding selects nothing.
    QPointer<Button> selBtn_;
};
