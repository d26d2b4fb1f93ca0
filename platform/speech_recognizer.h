// The speech recognition view stand-in: start() lays a listening view over a parent view and says
// whether recognition began (false when no recognizer is available). The view covers the parent:
// a box in its middle with a microphone and a close button. What is heard is handed to the result
// handler; recognition ends (the view goes and the end handler is told, with an error text when
// nothing was heard) on a result, on cancel() or the box's close button, on a tap outside the box,
// and by itself when nothing is heard for kListenMs (the platform clock's time). Main thread only.
#pragma once

#include "platform/clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class SpeechRecognizer {
public:
    // A recognizer gives up when it has heard nothing for this long.
    static constexpr qint64 kListenMs = 8000;
    static constexpr char kErrorCancelled[] = "cancelled";
    static constexpr char kErrorNoSpeech[] = "no speech";

    // The application's recognizer, made on first use.
    static SpeechRecognizer* shared();

    bool isAvailable() const { return available_; }
    // Tests and devices without a recognizer.
    void setAvailable(bool available) { available_ = available; }

    bool start(QWidget* parent);
    bool isRunning() const { return view_ != nullptr; }
    // The whole listening view, and the box with the microphone inside it.
    QWidget* listeningView() const { return view_; }
    QWidget* listeningBox() const;
    void cancel();
    // Hands `text` to the result handler as what was heard, and ends.
    void finishWithResult(const QString& text);
    void setResultHandler(std::function<void(const QString& text)> handler) { onResult_ = std::move(handler); }
    void setEndHandler(std::function<void(const QString& error)> handler) { onEnd_ = std::move(handler); }

private:
    void end(const QString& error);

    bool available_ = true;
    QPointer<QWidget> view_;
    TaskHandle silence_;
    std::function<void(const QString&)> onResult_;
    std::function<void(const QString&)> onEnd_;
};
