// One tag of the emoticon panel's strip: the classic emoticons' tag (no pack) or a pack's, 58 x 36,
// with its icon (a pack's in grey until it is downloaded), a thin line on its right and the pack's
// "NEW" mark. A tap calls the action with the tag.
#pragma once

#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojPackObject.h"

#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <QPointer>

#include <functional>

class LuvoEmojTag : public View {
    Q_OBJECT
public:
    static constexpr qreal kWidth = 58;
    static constexpr qreal kHeight = 36;

    explicit LuvoEmojTag(const LuvoEmojPackPtr& pack, QWidget* parent = nullptr);

    void addTargetAndAction(std::function<void(LuvoEmojTag*)> action) { action_ = std::move(action); }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // Draws the icon again: grey while the pack is not downloaded, in colour otherwise.
    void resetImage();
    void setNewTagDisappeared();
    LuvoEmojPackPtr getEmojPackObject() const { return emojPackObj_; }
    Label* lblNew() const { return lblNew_; }
    ImagePtr image() const { return image_; }

private:
    LuvoEmojPackPtr emojPackObj_;
    ImagePtr image_;
    QPointer<ImageView> imageView_;
    QPointer<Label> lblNew_;
    std::function<void(LuvoEmojTag*)> action_;
    bool selected_ = false;
};
