// The room's announcement marquee as a room feature: the groups of lines the room server announces
// (50010102, "MsgList") run across the strip the room lays out over the stage's bottom edge, with
// their pictures from the context's gift picture cache. The room gives the strip before attach;
// leaving lets the line on screen finish and drops the rest. Main thread only.
#pragma once

#include "Luvo/RoomFeature/RoomFeature.h"
#include "Luvo/roomMore/MarqueeView.h"

#include <QPointer>

class RoomMarquee : public RoomFeature {
    Q_OBJECT
public:
    using RoomFeature::RoomFeature;

    // Given before attach.
    void setStrip(QWidget* strip) { strip_ = strip; }

    void leave() override;

    MarqueeView& marquee() { return marquee_; }

protected:
    void didAttach() override;

private:
    QPointer<QWidget> strip_;
    MarqueeView marquee_;
};
