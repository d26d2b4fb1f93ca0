// The rows of the settings list: JySettingsCell draws an ordinary row (text, arrow, optional new
// mark) or a 12-point grey gap, with its top and bottom lines; JyUnicomCell draws the carrier's
// data-plan row with the plan's state.
#pragma once

#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

#include <optional>

class JySettingsCell : public TableViewCell {
    Q_OBJECT
public:
    // The top line: inset (at x 10), full width, or none.
    enum TopLine { kTopLineInset = 0, kTopLineFull = 1, kTopLineNone = 2 };

    explicit JySettingsCell(const QString& reuseIdentifier);

    // `text` null: a gap row. `topLine` nullopt: no top line. `newTag` null: no new mark.
    void setTextAndTopLineAndNeedBottomLineAndNewTag(const QString& text, std::optional<int> topLine,
                                                     bool needBottomLine, const ImagePtr& newTag);

    View* grayBG() const { return grayBG_; }
    View* topLine() const { return topLine_; }
    View* bottomLine() const { return bottomLine_; }
    Label* text() const { return text_; }
    ImageView* accessory() const { return accessory_; }
    ImageView* imgNewTag() const { return imgNewTag_; }

private:
    QPointer<View> grayBG_;
    QPointer<View> topLine_;
    QPointer<View> bottomLine_;
    QPointer<Label> text_;
    QPointer<ImageView> accessory_;
    QPointer<ImageView> imgNewTag_;
};

class JyUnicomCell : public TableViewCell {
    Q_OBJECT
public:
    explicit JyUnicomCell(const ImagePtr& newTagImage);

    // `state`: the carrier record's plan state (1 ordered, 2 valid this month, else not ordered);
    // whether the new mark still shows.
    void updateWithState(int state, bool showNewTag);

    Label* title() const { return title_; }
    Label* detail() const { return detail_; }
    ImageView* imgNewTag() const { return imgNewTag_; }

private:
    QPointer<View> topLine_;
    QPointer<Label> title_;
    QPointer<Label> detail_;
    QPointer<ImageView> imgNewTag_;
};

// Where a row's new mark sits: 10 points after the text, centred in the 45-point row.
QRectF newTagFrame(const Label* label, const ImagePtr& image);
