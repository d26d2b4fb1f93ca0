// The share sheet: slides up from the bottom of the screen over a dimmed cover and offers the
// share targets as a grid of icons, then reports the index of the tapped one. The screen that
// opened it sends the share.
//
//   auto* sheet = new LXActivity(localizedString("Sharing to friend"), this, localizedString("Cancel"));
//   sheet->showInView(context().app->windowView());
//
// Target indexes are fixed: 0 WeChat chat, 1 WeChat timeline (both only with the WeChat client
// installed), 2 QQ space (with the QQ or QQ space client), 3 Sina Weibo, 4 SMS. A missing target
// shifts the grid, never the indexes. Main thread only.
#pragma once

#include "platform/uikit/protocol.h"
#include "platform/uikit/view.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

class Button;

class LXActivityDelegate : public Protocol {
public:
    virtual void didClickOnImageIndex(int imageIndex) = 0;
    virtual void didClickOnCancelButton() { notImplemented(); }
};

class LXActivity : public View {
    Q_OBJECT
public:
    static constexpr qint64 kAnimationMs = 250;
    static constexpr int kCancelButtonTag = -1;
    static constexpr qreal kRowHeight = 85;
    static constexpr qreal kButtonSide = 50;
    static constexpr qreal kCancelButtonHeight = 46;

    struct Target {
        int index;
        const char* titleKey;
        const char* iconName;
    };
    // The targets the installed client applications allow, in index order.
    static QList<Target> availableTargets();

    // Any argument may be empty (no title, no delegate, no cancel button).
    LXActivity(const QString& title, LXActivityDelegate* delegate, const QString& cancelButtonTitle);

    void showInView(QWidget* view);

    // A target button (its tag is the index) or the cancel button (negative tag).
    void onButtonTapped(Button* button);
    // Closes the sheet without telling the delegate; it removes itself when the slide ends.
    void onCancelTapped();
    // The panel swallows taps.
    void tappedBackGroundView() {}

    QWidget* backGroundView() const { return backGroundView_; }
    qreal LXActivityHeight() const { return LXActivityHeight_; }
    bool isHadTitle() const { return isHadTitle_; }
    bool isHadShareButton() const { return isHadShareButton_; }
    bool isHadCancelButton() const { return isHadCancelButton_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void
    creatButtonsWithTitleWithSubTitleCancelButtonTitleShareButtonTitlesWithShareButtonImagesNameWithShareButtonIndex(
        const QString& title, const QString& subTitle, const QString& cancelButtonTitle, const QStringList& titles,
        const QStringList& imageNames, const QList<int>& indexes);
    void creatTitleLabelWith(const QString& title);
    void creatShareLabelWithColumnAndLine(const QStringList& titles, const QStringList& imageNames,
                                          const QList<int>& indexes);
    void creatCancelButtonWith(const QString& cancelButtonTitle);

    WeakDelegate<LXActivityDelegate> delegate_;
    QPointer<QWidget> backGroundView_;
    bool isHadTitle_ = false;
    bool isHadShareButton_ = false;
    bool isHadCancelButton_ = false;
    qreal LXActivityHeight_ = 0;
    QRectF screenBounds_;
    bool closing_ = false;
};
