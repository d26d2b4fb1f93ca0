// A page control whose dots are pictures: "room-line-1" for the current page, "room-line-2" for
// the others (plain dots when the package lacks them). Main thread only.
#pragma once

#include "platform/uikit/page_control.h"

#include <QSizeF>

class MyPageControl : public PageControl {
    Q_OBJECT
public:
    using PageControl::PageControl;

    void setCurrentPage(int page) override;
    // The width and height the dots of `pageCount` pages take.
    QSizeF sizeForNumberOfPages(int pageCount) const;

protected:
    void layoutSubviews() override;

private:
    void updateDots();
};
