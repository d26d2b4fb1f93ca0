// A row of the video-type drop-down under the room's bar: its background shows pressed while the row
// is selected or touched, its icon follows the row's video type.
#pragma once

#include "platform/uikit/table_view.h"

class DownTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 48;

    explicit DownTableViewCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    // The row's video type plus 1: 1 HD, 2 video, 3 sound only.
    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }
    ImageView* iconImageView() const { return iconImageView_; }
    Label* titleLabel() const { return titleLabel_; }
    bool isPressed() const { return pressed_; }
    void setPressed(bool pressed);

    void setSelected(bool selected, bool animated = false) override;
    void setHighlighted(bool highlighted, bool animated = false) override;

private:
    ImageView* selBgView_;
    ImageView* iconImageView_;
    Label* titleLabel_;
    int index_ = 0;
    bool pressed_ = false;
};
