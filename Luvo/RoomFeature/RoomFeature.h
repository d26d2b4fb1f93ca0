// One area of the room (co-host, red packets, seats, ...): attached once to the room's context, it
// builds its views into the context's slots and registers its frames with itself as owner, so the
// frames stop when it goes. reset() runs before a reconnection, leave() as the user leaves.
#pragma once

#include "Luvo/RoomFeature/RoomContext.h"

#include <QObject>

class RoomFeature : public QObject {
    Q_OBJECT
public:
    explicit RoomFeature(QObject* parent = nullptr) : QObject(parent) {}
    ~RoomFeature() override;

    void attach(RoomContext& context);
    virtual void reset() {}
    virtual void leave() {}
    // The confirm button of a dialog this feature showed (by its mode): not this feature's mode,
    // done (the dialog closes), or another dialog of the feature's took its place (it stays).
    enum class NoticeReply { NotMine, Done, Replaced };
    virtual NoticeReply noticeConfirmed(int /*noticeMode*/) { return NoticeReply::NotMine; }

    // Null before attach().
    RoomContext* context() const { return context_; }

protected:
    // The feature's own part of attach(): views and frame registrations.
    virtual void didAttach() = 0;

private:
    RoomContext* context_ = nullptr;
};
