/*
 * Keeps a view's scale as a dynamic property and plays keyframed vertical moves from one shared
 * list. Adding a move lists it and takes its first step at once. Each step shifts the view from
 * its home position and schedules the next through Clock, until the move finishes, puts the view
 * back and leaves the list.
 */
#include "platform/uikit/view_transform.h"

#include "platform/clock.h"
#include "platform/uikit/view.h"

#include <QPointer>
#include <QWidget>

#include <cmath>
#include <map>
#include <memory>

namespace {

constexpr char kScaleProperty[] = "luvoLayerScale";
constexpr qint64 kFrameIntervalMs = 16;

struct Move {
    QPointer<QWidget> view;
    QString key;
    QVector<qreal> offsets;
    qint64 start = 0;
    qint64 duration = 0;
    QPoint home; // where the view was drawn before the move
    TaskHandle tick;
};

std::vector<std::shared_ptr<Move>>& moves()
{
    static std::vector<std::shared_ptr<Move>> all;
    return all;
}

qreal offsetAt(const Move& move, qint64 now)
{
    if (move.offsets.isEmpty())
        return 0;
    // A single value has no segment to interpolate, and a zero duration would divide by zero
    // below.
    if (move.offsets.size() == 1 || move.duration <= 0)
        return move.offsets.last();
    // With offsets {0, -2, -4, 0} over 800 ms, 400 ms in gives p = 0.5 and position 1.5, so i = 1,
    // f = 0.5 and the result is -3.
    const qreal p = std::clamp(qreal(now - move.start) / move.duration, 0.0, 1.0);
    const qreal position = p * (move.offsets.size() - 1);
    // The cap keeps i + 1 in range when p reaches 1; f is then 1, which gives the last value.
    const int i = std::min(int(position), int(move.offsets.size()) - 2);
    const qreal f = position - i;
    return move.offsets[i] + (move.offsets[i + 1] - move.offsets[i]) * f;
}

void finish(const std::shared_ptr<Move>& move)
{
    move->tick.cancel();
    if (move->view)
        move->view->move(move->home);
    std::erase(moves(), move);
}

void step(const std::weak_ptr<Move>& weak)
{
    const auto move = weak.lock();
    if (!move)
        return;
    const qint64 now = Clock::now();
    if (!move->view || now - move->start >= move->duration) {
        finish(move);
        return;
    }
    move->view->move(move->home + QPoint(0, int(std::lround(offsetAt(*move, now)))));
    // The callback holds a weak pointer, so the list stays the owner and a pending tick cannot
    // keep a finished move alive.
    move->tick = Clock::after(kFrameIntervalMs, nullptr, [weak] { step(weak); });
}

std::shared_ptr<Move> find(const QWidget* view, const QString& key)
{
    for (const auto& move : moves())
        if (move->view == view && move->key == key)
            return move;
    return nullptr;
}

} // namespace

qreal viewScale(const QWidget* view)
{
    const QVariant scale = view ? view->property(kScaleProperty) : QVariant();
    return scale.isValid() ? scale.toReal() : 1.0;
}

void setViewScale(QWidget* view, qreal scale)
{
    if (view)
        view->setProperty(kScaleProperty, scale);
}

void KeyframeMove::add(QWidget* view, const QString& key, QVector<qreal> offsets, qint64 durationMs)
{
    if (!view)
        return;
    QPoint home = view->pos();
    // A running move under this key has shifted the view, so its present position is not home; the
    // old move's home is carried over.
    if (const auto old = find(view, key)) {
        home = old->home;
        finish(old);
    }
    auto move = std::make_shared<Move>();
    move->view = view;
    move->key = key;
    move->offsets = std::move(offsets);
    move->start = Clock::now();
    move->duration = std::max<qint64>(durationMs, 0);
    move->home = home;
    moves().push_back(move);
    step(move);
}

void KeyframeMove::remove(QWidget* view, const QString& key)
{
    if (const auto move = find(view, key))
        finish(move);
}

QStringList KeyframeMove::keys(const QWidget* view)
{
    QStringList keys;
    for (const auto& move : moves())
        if (move->view == view)
            keys << move->key;
    return keys;
}

qreal KeyframeMove::presentedOffset(const QWidget* view, const QString& key)
{
    const auto move = find(view, key);
    return move ? offsetAt(*move, Clock::now()) : 0;
}
