// One gift of the send screen's gift pop-up: the name on the left, the price on the right, and a
// full-width button whose tag is the row. Main thread only.
#pragma once

#include "platform/uikit/table_view.h"

#include <QVariantMap>

#include <functional>

class Button;
class Label;

class JyRedPaperGiftListCell : public TableViewCell {
    Q_OBJECT
public:
    inline static const QString kIdentifier = QStringLiteral("RedpaperGiftList");
    static constexpr qreal kRowHeight = 32;

    JyRedPaperGiftListCell(Style style, const QString& reuseIdentifier, qreal cellWidth, QObject* target,
                           std::function<void(Button*)> onGiftCellBtn);
    void setInfoRow(const QVariantMap& gift, int row);
    void highlighted(bool highlighted);

    Button* btn() const { return btn_; }
    Label* lblLeft() const { return lblLeft_; }
    Label* lblRight() const { return lblRight_; }

private:
    Button* btn_ = nullptr;
    Label* lblLeft_ = nullptr;
    Label* lblRight_ = nullptr;
};
