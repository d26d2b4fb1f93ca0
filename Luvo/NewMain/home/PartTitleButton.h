// The section title of the hall: drawn by titleType.
//   1  the tag picture behind a white title, the more text and the arrow (the recommended plate)
//   2  the title, the count line ("Part%d" with onlineCount), the more text and the arrow
//   3  the title, the more text (the plate's subtitle) and the arrow
//   4  the title only
#pragma once

#include "platform/uikit/button.h"

class PartTitleButton : public Button {
    Q_OBJECT
public:
    explicit PartTitleButton(const QRectF& frame, QWidget* parent = nullptr);

    int titleType() const { return titleType_; }
    void setTitleType(int type);
    QString partName() const { return partName_; }
    void setPartName(const QString& name);
    int onlineCount() const { return onlineCount_; }
    void setOnlineCount(int count);
    QString moreName() const { return moreName_; }
    void setMoreName(const QString& name);

    // Where the more text is drawn: at least 60 wide, its right edge at 300.
    QRectF moreTextFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int titleType_ = 4;
    QString partName_;
    int onlineCount_ = 0;
    QString moreName_;
};
