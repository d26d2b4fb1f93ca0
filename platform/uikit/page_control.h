// The platform's page control: one dot per page in a centred row, the current page's dot lit. Each
// dot is a subview of its own (kDotSize square, round, kDotSpacing apart), rebuilt when the page
// count changes, so a subclass may dress the dots. A tap left of the current dot goes one page
// back, right of it one page on, and runs the value-changed action. Main thread only.
#pragma once

#include "platform/uikit/view.h"

#include <functional>

class PageControl : public View {
    Q_OBJECT
public:
    static constexpr qreal kDotSize = 7;
    static constexpr qreal kDotSpacing = 9;

    explicit PageControl(QWidget* parent = nullptr);
    explicit PageControl(const QRectF& frame, QWidget* parent = nullptr);

    int numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(int count);
    int currentPage() const { return currentPage_; }
    // Clamped to the pages there are.
    virtual void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);
    QColor pageIndicatorTintColor() const { return tint_; }
    void setPageIndicatorTintColor(const QColor& color);
    QColor currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(const QColor& color);

    // The dot views, page by page.
    QList<QWidget*> dotViews() const;

    // After a tap changed the page.
    void setValueChangedAction(std::function<void(PageControl*)> action) { valueChanged_ = std::move(action); }

protected:
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuildDots();
    void colourDots();

    int numberOfPages_ = 0;
    int currentPage_ = 0;
    bool hidesForSinglePage_ = false;
    QColor tint_ = QColor(255, 255, 255, 80);
    QColor currentTint_ = Qt::white;
    QList<QPointer<View>> dots_;
    std::function<void(PageControl*)> valueChanged_;
};
