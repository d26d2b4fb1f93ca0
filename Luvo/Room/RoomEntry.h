// The normal room's way in: once its view is built and its two chat pages can take lines (on a
// viewer's first visit the guide over the room is tapped away first), the gift resource refresh
// may hold it until the refresh has ended or been put off; then it connects, once per entry. It
// does not wait for the screen's arrival to end: the lookup, the socket and the stream's first
// picture overlap the slide in. Whether it joins by itself is its opener's choice. The room holds
// one (`VideoChatViewController::entry()`) and gives it what it asks of the room through its port.
#pragma once

#include "Luvo/RoomGifts/GiftResourceManager.h"

#include <QObject>
#include <QPointer>

#include <memory>

class LuvoBaseViewController;
class RoomGiftUpdate;

// What the way in asks of the room that holds it.
class RoomEntryPort {
public:
    virtual ~RoomEntryPort() = default;
    // The room as a screen: its view holds the guide and the refresh's progress.
    virtual LuvoBaseViewController& screen() = 0;
    virtual bool isExiting() const = 0;
    virtual int roomMode() const = 0;
    virtual bool isOwnRoom() const = 0;
    // Both chat pages can take lines.
    virtual bool chatPagesReady() const = 0;
    // While the gift resource refresh holds the entry, the room's bar stays over it, showing.
    virtual void keepBarOverRoom() = 0;
    // The room asks the address lookup to start.
    virtual void connectRoom() = 0;
    // The first visit's guide was tapped.
    virtual void guideTapped() = 0;
};

class RoomEntry : public QObject, public GiftResourceManagerDelegate {
public:
    explicit RoomEntry(RoomEntryPort& room) : room_(room) {}
    ~RoomEntry() override;

    // Where the entry asks for the gift resource refresh (the gift resource cache unless replaced).
    void setGiftUpdate(std::shared_ptr<RoomGiftUpdate> update);
    // Whether the room joins by itself once ready (as the application opens it); otherwise its
    // owner calls connectRoom().
    void setJoinsWhenReady(bool joins) { joinsWhenReady_ = joins; }
    // The room's view is built.
    void viewBuilt();
    // Joins when all is ready (each step that may make it ready asks again).
    void joinWhenReady();
    // GiftResourceManagerDelegate: the refresh ended or was put off; the room connects.
    void updateDidFinished() override;
    // The room asked the address lookup to start (once per entry).
    bool entryConnected() const { return entryConnected_; }
    // The room goes: the refresh halts and is not heard any more.
    void leave();

    // --- The first visit's guide -------------------------------------------------------------------
    // On a viewer's first visit of a normal room the guide covers the whole room (its picture says
    // what to do) and its tap is the room's roomGuide(); answers whether it shows.
    bool showGuideOnFirstVisit();
    QWidget* guideView() const { return guideView_; }
    // 1 while the guide waits, then 2 after the very first visit's guide, else 0.
    int guideIndex() const { return guideIndex_; }
    // The guide goes and is remembered as seen.
    void removeGuide();

private:
    RoomEntryPort& room_;
    std::shared_ptr<RoomGiftUpdate> giftUpdate_;
    bool joinsWhenReady_ = false;
    bool built_ = false;
    bool joined_ = false;
    bool entryConnected_ = false;
    QPointer<QWidget> guideView_;
    int guideIndex_ = 1;
};
