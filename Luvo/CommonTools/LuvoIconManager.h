// Level badges, the classic emoticons, and pictures fitted to the controls they fill. A class of
// class operations only; every picture comes from the application package through the named
// image loader. Main thread only.
//
//   levelIcon->setImage(LuvoIconManager::getActorLevelIcon(user->actorLevel));
//   LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(
//       button, "btn_bg", "btn_bg_pressed");
#pragma once

#include "platform/uikit/image.h"

#include <QSizeF>
#include <QString>

class Button;
class ImageView;

class LuvoIconManager {
public:
    LuvoIconManager() = delete;

    static constexpr int kMaxActorLevel = 55;
    static constexpr int kMaxRichLevel = 29;

    // "lv%d.png" with the level capped at 55; nothing for levels below 1.
    static ImagePtr getActorLevelIcon(int level);
    // "v%d.png" with the level capped at 29; nothing for negative levels (level 0 has a badge).
    static ImagePtr getRichLevelIcon(int level);

    // The 35 classic emoticons; chat texts carry one as "[x_<file name without extension>]".
    static int getEmotionIconCount();
    // "01good.gif" for 0 ... "35grievance.gif" for 34; a null text for any other index.
    static QString getEmotionIconName(int index);
    static ImagePtr getEmotionIcon(int index);

    // The picture redrawn at `size` (points), one pixel per point; nothing for an empty size.
    static ImagePtr scaleImageToSize(const ImagePtr& image, const QSizeF& size);
    // The picture prepared for a control of `controlSize`: unchanged when it is at least as large
    // both ways; made stretchable around its middle otherwise, and redrawn to the control's
    // proportions when only one side falls short.
    static ImagePtr scaleStretchableImageWithControlSize(const ImagePtr& image, const QSizeF& controlSize);

    // Sets the named picture, prepared for the view's frame, as the view's picture.
    static void setImageViewWithImageName(ImageView* view, const QString& name);
    // Sets the named pictures, prepared for the button's frame, as its backgrounds for the normal
    // and highlighted states (and selected and disabled). A null name leaves that state as it was.
    static void setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(Button* button,
                                                                                    const QString& normal,
                                                                                    const QString& highlight);
    static void
    setBackgroundImageForButtonWithNormalImageNameAndHighlightImageNameAndSelectedImageNameAndDisabledImageName(
        Button* button, const QString& normal, const QString& highlight, const QString& selected,
        const QString& disabled);
};
