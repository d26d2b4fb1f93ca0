#include "platform/speech_recognizer.h"

#include <QLabel>

SpeechRecognizer* SpeechRecognizer::shared()
{
    static SpeechRecognizer recognizer;
    return &recognizer;
}

bool SpeechRecognizer::start(QWidget* parent)
{
    if (!available_ || !parent)
        return false;
    if (view_)
        return true;
    auto* view = new QLabel(QStringLiteral("🎤 …"), parent);
    view->setObjectName(QStringLiteral("speechRecognizerView"));
    view->setAlignment(Qt::AlignCenter);
    view->setStyleSheet(
        QStringLiteral("background: rgba(0,0,0,180); color: white; border-radius: 8px; font-size: 20px;"));
    view->setGeometry((parent->width() - 200) / 2, (parent->height() - 120) / 2, 200, 120);
    view->show();
    view->raise();
    view_ = view;
    return true;
}

void SpeechRecognizer::end(const QString& error)
{
    if (!view_)
        return;
    view_->deleteLater();
    view_ = nullptr;
    if (onEnd_)
        onEnd_(error);
}

void SpeechRecognizer::cancel()
{
    end(QStringLiteral("cancelled"));
}

void SpeechRecognizer::finishWithResult(const QString& text)
{
    if (!view_)
        return;
    if (onResult_)
        onResult_(text);
    end(QString());
}
