// The speech recognition view stand-in: start() lays a listening view over a parent view and says
// whether recognition began (false when no recognizer is available). What is heard is handed to
// the result handler; cancel() or a result takes the view away and tells the end handler (with an
// error text when nothing was heard). Main thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class SpeechRecognizer {
public:
    // The application's recognizer, made on first use.
    static SpeechRecognizer* shared();

    bool isAvailable() const { return available_; }
    // Tests and devices without a recognizer.
    void setAvailable(bool available) { available_ = available; }

    bool start(QWidget* parent);
    bool isRunning() const { return view_ != nullptr; }
    QWidget* listeningView() const { return view_; }
    void cancel();
    // Hands `text` to the result handler as what was heard, and ends.
    void finishWithResult(const QString& text);
    void setResultHandler(std::function<void(const QString& text)> handler) { onResult_ = std::move(handler); }
    void setEndHandler(std::function<void(const QString& error)> handler) { onEnd_ = std::move(handler); }

private:
    void end(const QString& error);

    bool available_ = true;
    QPointer<QWidget> view_;
    std::function<void(const QString&)> onResult_;
    std::function<void(const QString&)> onEnd_;
};
