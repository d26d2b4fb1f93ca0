// Progress displays of the toolkit: the activity indicator (a spinner), the progress bar, and the
// progress overlay (a view covering its superview with an indicator or custom view, a label and a
// details label in a rounded box; it shows and hides itself, after a delay if asked).
#pragma once

#include "platform/clock.h"
#include "platform/uikit/colors.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <optional>

class ActivityIndicatorView : public View {
    Q_OBJECT
public:
    enum class Style { WhiteLarge, White, Gray };
    explicit ActivityIndicatorView(Style style = Style::White, QWidget* parent = nullptr);

    Style style() const { return style_; }
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    void tick();
    Style style_;
    QColor color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    qint64 start_ = 0;
    TaskHandle redraw_;
};

// The platform's progress view (default style): a thin bar filled from the left.
class ProgressBar : public View {
    Q_OBJECT
public:
    explicit ProgressBar(const QRectF& frame = {}, QWidget* parent = nullptr);

    float progress() const { return progress_; }
    void setProgress(float progress, bool animated = false);
    QColor progressTintColor() const { return progressTint_; }
    void setProgressTintColor(const QColor& color);
    QColor trackTintColor() const { return trackTint_; }
    void setTrackTintColor(const QColor& color);

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    float progress_ = 0;
    QColor progressTint_ = SystemColor::kTint;
    QColor trackTint_{183, 183, 183};
};

class ProgressHUD : public View {
    Q_OBJECT
public:
    // The indicator shown beside the texts.
    enum Mode {
        ModeIndeterminate = 0,
        ModeDeterminate = 1,
        ModeDeterminateHorizontalBar = 2,
        ModeAnnularDeterminate = 3,
        ModeCustomView = 4,
        ModeText = 5,
    };
    // 0: indicator above the label; 1: indicator left of the label on one line, 8 points apart.
    enum LayoutMode { LayoutStacked = 0, LayoutHorizontal = 1 };
    static constexpr qint64 kAnimationDurationMs = 300;
    static constexpr qreal kMargin = 20;

    // Covers `parent` (it is not added to it: the owner adds it).
    explicit ProgressHUD(QWidget* parent);

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    int layoutMode() const { return layoutMode_; }
    void setLayoutMode(int mode);
    QString labelText() const { return label_->text(); }
    void setLabelText(const QString& text);
    QString detailsLabelText() const { return detailsLabel_->text(); }
    void setDetailsLabelText(const QString& text);
    QFont labelFont() const { return label_->font(); }
    void setLabelFont(const QFont& font);
    QFont detailsLabelFont() const { return detailsLabel_->font(); }
    void setDetailsLabelFont(const QFont& font);
    QWidget* customView() const { return customView_; }
    void setCustomView(QWidget* view);
    qreal xOffset() const { return xOffset_; }
    void setXOffset(qreal offset);
    qreal yOffset() const { return yOffset_; }
    void setYOffset(qreal offset);
    float progress() const { return progress_; }
    void setProgress(float progress);
    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide_ = remove; }
    // A touch that begins on the overlay hides it at once, animated.
    bool clickOutSideToHide() const { return clickOutSideToHide_; }
    void setClickOutSideToHide(bool hide) { clickOutSideToHide_ = hide; }
    int tag() const { return viewTag(this); }
    void setTag(int tag) { setViewTag(this, tag); }

    // The rounded box and the labels (tests).
    View* box() const { return box_; }
    Label* label() const { return label_; }
    Label* detailsLabel() const { return detailsLabel_; }

    bool isShowing() const { return showing_; }
    void show(bool animated);
    // Fades out (when animated); a hide-on-remove overlay then leaves its superview.
    void hide(bool animated);
    void hideAfterDelay(bool animated, qint64 delayMs);

protected:
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void updateIndicator();
    void finishHide();

    Mode mode_ = ModeIndeterminate;
    int layoutMode_ = LayoutStacked;
    View* box_;
    Label* label_;
    Label* detailsLabel_;
    QPointer<QWidget> indicator_;
    QPointer<QWidget> customView_;
    qreal xOffset_ = 0;
    qreal yOffset_ = 0;
    float progress_ = 0;
    bool removeOnHide_ = false;
    bool clickOutSideToHide_ = false;
    bool showing_ = false;
    TaskHandle delayedHide_;
    int hideGeneration_ = 0;
};
