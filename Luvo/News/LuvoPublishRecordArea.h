// The composer's recording area: the bordered box, the hold-to-talk button (later play and pause)
// with the text button under it, and the divider before the post's text. It draws one look of the
// recording and reports the record button's whole touch and the text button's tap; the composer
// keeps the recording itself.
//
//   area_ = new LuvoPublishRecordArea(QRectF(10, 220, 300, 120), root);
//   area_->onTouchDown = [this] { ... };
//   area_->showLook({LuvoPublishRecordLook::kRecorded, QStringLiteral("12\"")});
//   area_->showFilmMode();   // only the box stays
//
// Main thread only.
#pragma once

#include "platform/uikit/view.h"

#include <QString>

#include <functional>

class Button;
class LuvoRecordButton;

// One look of the two record buttons.
struct LuvoPublishRecordLook {
    enum Kind {
        kNormal,    // hold to talk; the text button says so and is off
        kRecording, // as normal, the text button says to let go
        kRecorded,  // play, with the length; the text button clears
        kPlaying,   // pause; the text button is off
    };
    Kind kind = kNormal;
    QString length; // the recording's length text, shown by kRecorded
};

class LuvoPublishRecordArea : public View {
    Q_OBJECT
public:
    LuvoPublishRecordArea(const QRectF& frame, QWidget* parent);

    void showLook(const LuvoPublishRecordLook& look);
    // Film mode: no recording; the buttons and the divider go.
    void showFilmMode();
    // The record button's selected flag: microphone access was denied.
    void setMicrophoneDenied(bool denied);
    bool microphoneDenied() const;
    // Off while a "too short" notice shows.
    void setRecordEnabled(bool enabled);

    // The record button's touch, as LuvoRecordButton reports it, and the text button's tap.
    std::function<void()> onTouchDown, onTouchUpInside, onTouchUpOutside, onDragEnter, onDragExit, onDragOutside,
        onTouchCancel, onBottomTap;

    LuvoRecordButton* recordButton() const { return recordBtn_; }
    Button* bottomButton() const { return recordBottomBtn_; }

private:
    LuvoRecordButton* recordBtn_ = nullptr;
    Button* recordBottomBtn_ = nullptr;
    View* verticalLine_ = nullptr;
};
