/*
 * Shows a listening view over a parent widget and ends each session through one function. start()
 * puts up the view and arms a silence timer; a tap on the cross or outside the box, cancel(), the
 * timer and finishWithResult() all lead to end(), which takes the view away and tells the end
 * handler. view_ is the session's state: while it is null, ending or finishing does nothing, and
 * while it is set a second start() keeps the view that is there.
 */
#include "platform/speech_recognizer.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kBoxWidth = 200;
constexpr int kBoxHeight = 120;
constexpr int kCloseSide = 28;

// Covers its parent, so that no tap reaches the screen under it while it listens: the close
// button and any point outside the box end the recognition.
class ListeningView : public QWidget {
public:
    ListeningView(QWidget* parent, std::function<void()> cancelled) : QWidget(parent), cancelled_(std::move(cancelled))
    {
        setObjectName(QStringLiteral("speechRecognizerView"));
        setGeometry(parent->rect());
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("speechRecognizerBox"));
        // Taps inside the box fall through to this view, whose release handler sorts them by
        // position.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Placed once from the parent's size: in a 400 by 800 parent the box lands at (100, 340).
        box->setGeometry((width() - kBoxWidth) / 2, (height() - kBoxHeight) / 2, kBoxWidth, kBoxHeight);
    }

    QWidget* box() const { return findChild<QWidget*>(QStringLiteral("speechRecognizerBox")); }
    QRect boxRect() const { return box()->geometry(); }
    QRect closeRect() const
    {
        const QRect b = boxRect();
        // QRect::right() is left + width - 1: a box from x = 100 has its right at 299, so the
        // button starts at x = 269.
        return QRect(b.right() - kCloseSide - 2, b.top() + 2, kCloseSide, kCloseSide);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF b = boxRect();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 180));
        p.drawRoundedRect(b, 8, 8);
        // The microphone and its level bars.
        const QPointF c(b.center().x() - 10, b.center().y() + 2);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(c.x() - 8, c.y() - 26, 16, 30), 8, 8);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // 200 to 340 degrees is the lower curve.
        p.drawArc(QRectF(c.x() - 14, c.y() - 14, 28, 26), 200 * 16, 140 * 16);
        p.drawLine(QPointF(c.x(), c.y() + 12), QPointF(c.x(), c.y() + 20));
        p.drawLine(QPointF(c.x() - 8, c.y() + 20), QPointF(c.x() + 8, c.y() + 20));
        p.setPen(Qt::NoPen);
        for (int bar = 0; bar < 4; ++bar) {
            p.setBrush(QColor(255, 255, 255, bar < 2 ? 255 : 90));
            p.drawRoundedRect(QRectF(c.x() + 22, c.y() + 4 - bar * 8, 8 + bar * 4, 4), 2, 2);
        }
        // The close button: a cross.
        const QRectF x = QRectF(closeRect()).adjusted(9, 9, -9, -9);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(x.topLeft(), x.bottomRight());
        p.drawLine(x.topRight(), x.bottomLeft());
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QPoint at = event->position().toPoint();
        event->accept();
        if ((closeRect().contains(at) || !boxRect().contains(at)) && cancelled_)
            cancelled_();
    }

private:
    std::function<void()> cancelled_;
};

} // namespace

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
    auto* view = new ListeningView(parent, [this] { cancel(); });
    view->show();
    view->raise();
    view_ = view;
    silence_ = Clock::after(kListenMs, view, [this] { end(QString::fromLatin1(kErrorNoSpeech)); });
    return true;
}

QWidget* SpeechRecognizer::listeningBox() const
{
    auto* view = dynamic_cast<ListeningView*>(view_.data());
    return view ? view->box() : nullptr;
}

void SpeechRecognizer::end(const QString& error)
{
    if (!view_)
        return;
    silence_.cancel();
    view_->hide();
    // The cancel callback runs inside the view's own mouse handler, so deleting the view at once
    // would destroy an object still in use.
    view_->deleteLater();
    view_ = nullptr;
    // view_ is already null here, so the handler may call start() for a new session.
    if (onEnd_)
        onEnd_(error);
}

void SpeechRecognizer::cancel()
{
    end(QString::fromLatin1(kErrorCancelled));
}

void SpeechRecognizer::finishWithResult(const QString& text)
{
    if (!view_)
        return;
    // The result goes out while the session still runs; should the handler cancel, the end() below
    // finds no view and does nothing.
    if (onResult_)
        onResult_(text);
    end(QString());
}
