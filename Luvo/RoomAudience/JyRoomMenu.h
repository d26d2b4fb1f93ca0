// The small dark menu a tap on a user's name opens over the room: the nickname on top (the name
// card), then the actions of its usage. It knows nothing of rooms: each row calls its action on the
// target, which reads the user's id from the menu's tag and the name from nickname(). Any row tap
// or a tap outside the menu (while cancelable) closes it. Main thread only.
//
//   usage 1:   nickname, "送TA礼物", "与TA聊天", "踢出1分钟", "踢出1小时", "禁言5分钟"
//   usage 0:   nickname, "踢出1分钟", "踢出1小时", "禁言5分钟"
//   any other: nickname, "送TA礼物", "与TA聊天"
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/scroll_view.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class JyRoomMenu;

// What the menu's rows ask of the screen that opened it.
class JyRoomMenuTarget {
public:
    virtual ~JyRoomMenuTarget() = default;
    virtual void onMenuNameCard(JyRoomMenu* menu) {}
    virtual void onMenuSendGift(JyRoomMenu* menu) {}
    virtual void onMenuChatWith(JyRoomMenu* menu) {}
    virtual void onMenuKickOneMinOut(JyRoomMenu* menu) {}
    virtual void onMenuKickOut(JyRoomMenu* menu) {}
    virtual void onMenuShutUp(JyRoomMenu* menu) {}
};

class JyRoomMenu : public ScrollView {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 40;
    static constexpr qreal kMinWidth = 120;
    static constexpr qreal kMaxWidth = 300;

    // `target` is held weakly.
    JyRoomMenu(int usage, JyRoomMenuTarget* target, QWidget* parent = nullptr);
    ~JyRoomMenu() override;

    // Row 0's title; sizes the menu to the name (120 to 300 points wide).
    void setNickname(const QString& nickname);
    QString nickname() const;
    // The rows' titles, top to bottom.
    QStringList entryTitles() const;
    // A mystery user has no name card: row 0 is disabled once the nickname is set.
    void setIsMys(bool isMys) { isMys_ = isMys; }
    bool isMys() const { return isMys_; }
    // YES lays a clear button over the rest of the superview (a tap there closes the menu).
    void setCancelable(bool cancelable);
    bool cancelable() const { return !btnMask_.isNull(); }
    // Closes the menu (a row or the mask).
    void onBtns();

    const QList<Button*>& subButtons() const { return subButtons_; }
    Button* btnMask() const { return btnMask_; }

private:
    QList<Button*> subButtons_;
    QPointer<Button> btnMask_;
    bool isMys_ = false;
    WeakDelegate<JyRoomMenuTarget> target_;
};
