/*
 * Builds a column of buttons from a table of rows chosen by usage, and sends a tapped row to the
 * target through a member function pointer. The target's handler runs first, with the menu as its
 * argument, and onBtns() then takes the menu down. Row 0 holds the nickname and is also where
 * nickname() reads it back, so the title is the only store of the name. The click-catching mask is
 * a sibling of the menu in its superview, so the menu must be added to a view before
 * setCancelable(true) and has to remove the mask itself.
 */
#include "Luvo/RoomAudience/JyRoomMenu.h"

#include <algorithm>

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/LuvoPalette.h"

#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

namespace {

const QColor kRowBorder(100, 100, 100);
const QColor kRowPressedBackground(25, 25, 25);

using Action = void (JyRoomMenuTarget::*)(JyRoomMenu*);

struct Row {
    const char* title; // nullptr: the nickname row
    const char* name;  // the row's object name
    Action action;
};

// The name row comes first in each list, because setNickname(), nickname() and the accent colour
// rely on index 0.
QList<Row> rowsOfUsage(int usage)
{
    const Row name{nullptr, "menuNameCard", &JyRoomMenuTarget::onMenuNameCard};
    const Row gift{textKey("送TA礼物"), "menuSendGift", &JyRoomMenuTarget::onMenuSendGift};
    const Row chat{textKey("与TA聊天"), "menuChatWith", &JyRoomMenuTarget::onMenuChatWith};
    const Row kickMinute{textKey("踢出1分钟"), "menuKickOneMin", &JyRoomMenuTarget::onMenuKickOneMinOut};
    const Row kickHour{textKey("踢出1小时"), "menuKickOut", &JyRoomMenuTarget::onMenuKickOut};
    const Row silence{textKey("禁言5分钟"), "menuShutUp", &JyRoomMenuTarget::onMenuShutUp};
    switch (usage) {
    case 1: return {name, gift, chat, kickMinute, kickHour, silence};
    case 0: return {name, kickMinute, kickHour, silence};
    default: return {name, gift, chat};
    }
}

} // namespace

JyRoomMenu::JyRoomMenu(int usage, JyRoomMenuTarget* target, QWidget* parent) : ScrollView(parent), target_(target)
{
    setObjectName(QStringLiteral("roomMenu"));
    const QList<Row> rows = rowsOfUsage(usage);
    setViewFrame(this, QRectF(0, 0, kMinWidth, kRowHeight * rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Rows overlap by a point and their side borders fall outside the menu.
        auto* row = new Button(QRectF(-1, kRowHeight * i, kMinWidth + 2, kRowHeight + 1), this);
        row->setObjectName(QString::fromLatin1(rows[i].name));
        ViewLayer::of(row)->setBorderWidth(0.6);
        ViewLayer::of(row)->setBorderColor(kRowBorder);
        // The name row shows a placeholder until setNickname() replaces it; nickname() returns
        // that placeholder if asked earlier.
        row->setTitleForState(rows[i].title ? localizedString(QString::fromUtf8(rows[i].title))
                                            : QStringLiteral("昵称"));
        row->setTitleColorForState(i == 0 ? LuvoPalette::kAccent : QColor(Qt::white));
        row->setBackgroundImageForState(ImageTools::imageWithColorAndSize(kRowPressedBackground, QSizeF(1, 1)),
                                        ControlStateHighlighted);
        const Action action = rows[i].action;
        // The target is looked up at the tap, so one that has gone is skipped and the menu still
        // closes. The action must precede onBtns(), since the handler reads the tag and the
        // nickname from this menu.
        row->addTarget(this, [this, action](Button*) {
            if (JyRoomMenuTarget* target = target_.get())
                (target->*action)(this);
            onBtns();
        });
        subButtons_ << row;
    }
    setClipsToBounds(this, true);
    setViewBackgroundColor(this, LuvoPalette::kHeavyShade);
    // The last row is a point taller than its step, so the content is too: with 4 rows it ends at
    // 3 * 40 + 41 = 161, in a frame of 160.
    setContentSize(QSizeF(kMinWidth, kRowHeight * rows.size() + 1));
}

JyRoomMenu::~JyRoomMenu()
{
    // The mask belongs to the superview and its tap handler captures this menu, so it must not
    // outlive it when the menu is destroyed without onBtns().
    if (btnMask_)
        removeFromSuperview(btnMask_);
}

void JyRoomMenu::setNickname(const QString& nickname)
{
    Button* nameRow = subButtons_.value(0);
    if (!nameRow)
        return;
    nameRow->setTitleForState(nickname);
    // The flag is read here and nowhere later, so setIsMys() has to come before setNickname().
    if (isMys_)
        nameRow->setEnabled(false);
    // The name gets 16 points of room: a text of 150 gives a width of 166, one of 60 is raised to
    // 120 and one of 400 is cut to 300.
    const qreal width = std::clamp(textWidth(nickname, nameRow->titleFont()) + 16, kMinWidth, kMaxWidth);
    QRectF frame = viewFrame(this);
    frame.setWidth(width);
    setViewFrame(this, frame);
    for (Button* row : subButtons_) {
        QRectF rowFrame = viewFrame(row);
        // Two points more than the menu, as in the constructor, keep the side borders outside the
        // clipped area.
        rowFrame.setWidth(width + 2);
        setViewFrame(row, rowFrame);
    }
    setContentSize(QSizeF(width, frame.height() + 1));
}

QStringList JyRoomMenu::entryTitles() const
{
    QStringList titles;
    for (Button* row : subButtons_)
        titles << row->titleForState();
    return titles;
}

QString JyRoomMenu::nickname() const
{
    Button* nameRow = subButtons_.value(0);
    return nameRow ? nameRow->titleForState() : QString();
}

void JyRoomMenu::setCancelable(bool cancelable)
{
    // Without a superview there is nowhere to lay a mask, so a true then ends in the removal
    // branch below, like a false.
    QWidget* parent = superview(this);
    if (cancelable && parent) {
        if (btnMask_)
            return;
        auto* mask = new Button(viewBounds(parent));
        mask->setObjectName(QStringLiteral("roomMenuMask"));
        mask->addTarget(this, [this](Button*) { onBtns(); });
        // Below the menu, so that the rows still get their own taps and the mask gets those beside
        // them.
        insertSubviewBelowSubview(parent, mask, this);
        btnMask_ = mask;
        return;
    }
    if (Button* mask = btnMask_) {
        btnMask_ = nullptr;
        removeFromSuperview(mask);
    }
}

void JyRoomMenu::onBtns()
{
    // The mask goes first, while the menu's members can still be used. Callers must not touch the
    // menu after onBtns().
    setCancelable(false);
    removeFromSuperview(this); // nothing else holds the menu: it goes
}
