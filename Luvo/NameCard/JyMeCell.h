// One row of the Me tab's list: icon, text, arrow and an optional "new" mark, or, without icon or
// text, a gray separator strip.
//
//   cell->setIconAndTextAndNewTag("me_help_icon.png", text, nullptr);   // a row
//   cell->setIconAndTextAndNewTag({}, {}, nullptr);                     // a separator
//
// Main thread only.
#pragma once

#include "platform/uikit/image.h"
#include "platform/uikit/table_view.h"

class ImageView;
class Label;
class View;

class JyMeCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 45;
    static constexpr qreal kSeparatorHeight = 12;

    explicit JyMeCell(const QString& reuseIdentifier);

    // A null icon name or text makes the row a separator.
    void setIconAndTextAndNewTag(const QString& icon, const QString& text, const ImagePtr& newTag);
    bool isSeparator() const { return separator_; }

    ImageView* iconView() const { return icon_; }
    Label* textLabelView() const { return text_; }
    ImageView* arrowView() const { return arrow_; }
    ImageView* newTagView() const { return newTag_; }
    View* grayStrip() const { return grayStrip_; }

private:
    bool separator_ = false;
    View* grayStrip_ = nullptr;
    ImageView* icon_ = nullptr;
    Label* text_ = nullptr;
    ImageView* arrow_ = nullptr;
    ImageView* newTag_ = nullptr;
};
