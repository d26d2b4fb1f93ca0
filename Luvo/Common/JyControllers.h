// Small views the screens share: buttons and cells carrying a value, the badge button, a table
// with a placeholder for no rows, hairlines, a progress bar, a capsule button, an inset label and
// a scroll view that passes touches on.
//
// Views that the screens' interface documents build (the hairlines, the bordered button, the
// progress bar) take their document look in awakeFromNib(); a screen that builds one in code the
// way its document did calls it once the frame is set.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <QVariant>

// A button carrying one value from where it is made to where its tap is handled.
class JyButton : public Button {
    Q_OBJECT
public:
    using Button::Button;
    QVariant userData() const { return userData_; }
    void setUserData(const QVariant& data) { userData_ = data; }

private:
    QVariant userData_;
};

// A button with a count badge (or a plain dot) and a "new" mark near its top right corner.
class JyBadgeBtn : public JyButton {
    Q_OBJECT
public:
    using JyButton::JyButton;

    int badge() const { return badge_; }
    // See the algorithm in the .cpp: in stupidMode (the default) any count shows as a 9-point dot.
    void setBadge(int badge);
    int maxBadge() const { return maxBadge_; }
    void setMaxBadge(int maxBadge) { maxBadge_ = maxBadge; }
    qreal badgeHeight() const { return badgeHeight_; }
    void setBadgeHeight(qreal height) { badgeHeight_ = height; }
    bool stupidMode() const { return stupidMode_; }
    void setStupidMode(bool on) { stupidMode_ = on; }
    bool badge_Locked() const { return badgeLocked_; }
    void setBadge_Locked(bool locked) { badgeLocked_ = locked; }
    bool newTag() const { return newTag_; }
    void setNewTag(bool on);
    QSizeF posOffset() const { return posOffset_; }
    void setPosOffset(const QSizeF& offset);
    int index_in_visual() const { return indexInVisual_; }
    void setIndex_in_visual(int index) { indexInVisual_ = index; }
    int index_in_memory() const { return indexInMemory_; }
    void setIndex_in_memory(int index) { indexInMemory_ = index; }

    Label* lblBadge() const { return lblBadge_; }
    ImageView* imgNewTag() const { return imgNewTag_; }
    int subViewCount() const { return subViewCount_; }

private:
    // Where a badge or mark of `size` goes: near the top right corner.
    QRectF cornerFrame(const QSizeF& size) const;
    void countSubviews();

    int badge_ = 0;
    int maxBadge_ = 10;
    qreal badgeHeight_ = 15;
    bool stupidMode_ = true;
    bool badgeLocked_ = false;
    bool newTag_ = false;
    QSizeF posOffset_{0, 0};
    int indexInVisual_ = 0;
    int indexInMemory_ = 0;
    QPointer<Label> lblBadge_;
    QPointer<ImageView> imgNewTag_;
    int subViewCount_ = -1;
};

// A view that says so when it goes (a developer's aid).
class JyView : public View {
    Q_OBJECT
public:
    using View::View;
    ~JyView() override;
};

// A table that shows a placeholder (the caller's view, or the "nothing_at_all" picture) instead
// of itself while its one section has no rows.
class JyTableView : public TableView {
    Q_OBJECT
public:
    using TableView::TableView;

    bool placeHolderEnabled() const { return placeHolderEnabled_; }
    void setPlaceHolderEnabled(bool enabled);
    QWidget* custumDefaultView() const { return custumDefaultView_.get(); }
    void setCustumDefaultView(QWidget* view);
    QWidget* defaultView() const { return defaultView_; }
    void reloadPlaceHolder();
    void reloadData() override;

private:
    // Sections the data source reports (1 when it does not answer).
    int sectionCount();
    void takeOffScreen();

    bool placeHolderEnabled_ = false;
    Retained<QWidget> custumDefaultView_;
    QPointer<ImageView> defaultView_;
};

class JyTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    using TableViewCell::TableViewCell;
    QVariant userData() const { return userData_; }
    void setUserData(const QVariant& data) { userData_ = data; }

private:
    QVariant userData_;
};

// A rounded bar filled from the left in the accent colour.
class JyProgressView : public View {
    Q_OBJECT
public:
    using View::View;
    void awakeFromNib();
    float percent() const { return percent_; }
    // Fills bar width x percent, rounded to whole points.
    void setPercent(float percent);
    View* fgView() const { return fgView_; }

private:
    float percent_ = -100000; // so that the first value always applies
    QPointer<View> fgView_;
};

class JyHorizontalLine : public View {
    Q_OBJECT
public:
    using View::View;
    // Height 0.6, hairline colour.
    void awakeFromNib();
};

class JyVerticalLine : public View {
    Q_OBJECT
public:
    using View::View;
    // Width 0.6, hairline colour.
    void awakeFromNib();
};

class JyBorderButton : public Button {
    Q_OBJECT
public:
    using Button::Button;
    // A 0.6 hairline border.
    void awakeFromNib();
};

// A capsule-shaped button (on from creation): accent title and border, round ends.
class JyCapBtn : public Button {
    Q_OBJECT
public:
    explicit JyCapBtn(QWidget* parent = nullptr);
    explicit JyCapBtn(const QRectF& frame, QWidget* parent = nullptr);

    bool capEnabled() const { return capEnabled_; }
    void setCapEnabled(bool enabled);
    // Keeps the ends round while the capsule look is on.
    void setFrame(const QRectF& frame);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool capEnabled_ = false;
};

// A label that draws its text inside insets.
class UILabelInset : public Label {
    Q_OBJECT
public:
    using Label::Label;
    EdgeInsets insets() const { return insets_; }
    void setInsets(const EdgeInsets& insets);

protected:
    void drawTextInRect(QPainter& painter, const QRectF& rect) override;

private:
    EdgeInsets insets_;
};

// A scroll view that first hands a touch start to the view behind it when it is not dragging.
class UITouchScrollView : public ScrollView {
    Q_OBJECT
public:
    using ScrollView::ScrollView;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
