// A vertically scrolling panel of icon buttons in a grid of four columns (kCellWidth x kCellHeight
// cells), each an icon with its title below and an optional count badge or new mark. Hidden
// buttons take no cell; the content is as high as the rows of visible buttons. The owner keeps the
// buttons it gets back to set their badges.
//
//   auto* panel = new JyMagicPannel({0, 100, 320, 180});
//   JyBadgeBtn* songs = panel->addButtonWithTitleAndIconAndTargetAndAction("点歌", "more_song", this,
//                                                                          [this](Button*) { openSongs(); });
//   songs->setBadge(3);
//
// Main thread only.
#pragma once

#include "Luvo/Common/JyControllers.h"

#include "platform/uikit/scroll_view.h"

#include <functional>

class JyMagicPannel : public ScrollView {
    Q_OBJECT
public:
    static constexpr qreal kCellWidth = 80;
    static constexpr qreal kCellHeight = 90;
    static constexpr int kColumns = 4;

    explicit JyMagicPannel(const QRectF& frame, QWidget* parent = nullptr);

    using Action = std::function<void(Button* sender)>;
    // Appends a button; the action runs on a tap while `target` lives (both must be given).
    JyBadgeBtn* addButtonWithTitleAndIconAndTargetAndAction(const QString& title, const QString& icon, QObject* target,
                                                            Action action);
    // Inserts at `index`; an index past the end appends.
    JyBadgeBtn* insertButtonWithTitleAndIconAndTargetAndActionAtIndex(const QString& title, const QString& icon,
                                                                      QObject* target, Action action, int index);
    void hideButtonHidden(JyBadgeBtn* button, bool hidden);
    void removeButton(JyBadgeBtn* button);

    // Buttons whose badge is not 0, and buttons showing the new mark.
    int getBadgeButtonCount() const;
    int getNewTagButtonCount() const;
    // The first button in panel order with `tag`, or nullptr.
    JyBadgeBtn* findButton(int tag) const;
    // Hidden buttons included.
    int getButtonCount() const { return int(btnArray_.size()); }
    const QList<JyBadgeBtn*>& btnArray() const { return btnArray_; }

private:
    void viewDidLoad();
    void layoutButtons();

    QList<JyBadgeBtn*> btnArray_;
};
