// A page control that draws its dots with pictures of the application package: `activeImage` for
// the current page, `inactiveImage` for the others, each `dotSize` points square. Main thread only.
#pragma once

#include "platform/uikit/page_control.h"

class CustomPageControl : public PageControl {
    Q_OBJECT
public:
    using PageControl::PageControl;

    int dotSize() const { return dotSize_; }
    void setDotSize(int size) { dotSize_ = size; }
    QString activeImage() const { return activeImage_; }
    void setActiveImage(const QString& name) { activeImage_ = name; }
    QString inactiveImage() const { return inactiveImage_; }
    void setInactiveImage(const QString& name) { inactiveImage_ = name; }

    // The platform control first, then every dot dressed in its picture.
    void setCurrentPage(int page) override;

private:
    int dotSize_ = 7;
    QString activeImage_;
    QString inactiveImage_;
};
