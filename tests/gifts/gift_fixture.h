// What the gift animation suites share: a room on the window with moving pictures on its video
// stage, gift resources put straight into the download cache (a GIF with known delays, a particle
// image, frame-sequence and vector-animation packages), and a way to run the clock that lets the
// queue workers reach their waits first, so every wait starts at a known moment.
#pragma once

#include "devserver/areas/gift_handlers.h"

#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "tests/shell/patch_archive.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/screen_test_kit.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

// A GIF of `delaysCs.size()` frames of w x h pixels with those delays (hundredths of a second).
QByteArray makeGif(int width, int height, const QList<int>& delaysCs);
// A PNG of a soft disc of `color` on transparent.
QByteArray makeDiscPng(int size, const QColor& color);
// The bytes of a vector-animation file of `frames` frames at `fps`, one image "star.png" moving.
QByteArray makeSam(int frames, int fps);
// A frame-sequence package's animation file: "untitle0" of `frames` frames `delay` s apart over
// the sprite sheet "sheet.plist" / "sheet.png" (made by makeSequencePackage).
QList<ZipEntry> makeSequencePackage(int frames, double delay);
QList<ZipEntry> makeSamPackage(int frames, int fps);
// A room frame's JSON text as the room's handlers take it.
QVariantMap frameMap(const QString& text);

class GiftAnimTest : public ScreenTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A gift message; resources at the test's URLs for the gift id.
    std::shared_ptr<GiftMsgInfo> gift(int giftId, int luxury, int count) const;
    std::shared_ptr<AwardInfo> award(const QString& nickname, int isMys, const QVariantList& props) const;
    // Puts `bytes` into the download cache as the file of `url`.
    static void cache(const QString& url, const QByteArray& bytes);
    static QString url(int giftId, const QString& kind);

    // Runs the main queue until every queue that has work has its worker waiting on the clock
    // (or done), then moves the clock `ms` further, in steps of `step`.
    void play(qint64 ms, qint64 step = 50);
    void settleWorkers();
    qint64 elapsed() const { return Clock::now() - start_; }

    // What the stage shows over the video: the gift engine's view or the GIF view, or nullptr.
    QWidget* giftOnStage() const;
    // Non-transparent pixels of the engine view's latest frame, or of the GIF's current frame.
    int shownPixels() const;

    FakeEntryPoints app;
    VideoChatViewController* room = nullptr;
    QWidget* stage = nullptr;

private:
    std::unique_ptr<Timer> video_;
    int videoFrame_ = 0;
    qint64 start_ = 0;
};

// The room with the devserver's seed gifts: the gift list's resource templates name the test's
// addresses, whose files in the download cache are the seed's own (the lollipop's package with its
// sound effects), and the demo's gift frames.
class SeedGiftTest : public GiftAnimTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The gift frame of the demo's round `round` in room 100101, as the room receives it.
    QVariantMap demoGift(int round) const;

    luvo::devserver::GiftService service;
};
