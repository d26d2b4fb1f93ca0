// The HD viewer's board of flying comments: each comment flies across it in a lane of its own
// (one lane per JySubtitleLayer::kLaneHeight points of the board, at least one), drawn once with
// one shared label, and a clock ticking every kDisplayLinkFrameInterval-th screen refresh moves
// them while any is on the board. A new comment takes the lowest free lane, a random one when
// every lane is taken. Main thread only.
#pragma once

#include "Luvo/CommonTools/DisplayLink.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <random>
#include <vector>

class JySubtitleLabel;
class QWidget;

class HDSubtitleBoard : public QObject {
    Q_OBJECT
public:
    static constexpr int kDisplayLinkFrameInterval = 2;

    // The board in `container` (it takes no taps), the shared label, hidden, in `labelParent`.
    HDSubtitleBoard(QWidget* container, QWidget* labelParent);
    ~HDSubtitleBoard() override;

    QWidget* view() const { return board_; }
    // Places the board and makes its lane table.
    void layout(const QRectF& frame);
    // Sends one comment across the board; `mine` draws it in the viewer's own colour.
    void add(const QString& text, bool mine);
    // One tick of the clock: the comments move, the gone ones go, the lanes they left come free;
    // with none left the clock stops.
    void tick(DisplayLink& link);
    int findFreeLane();
    void stop();

    int laneCount() const { return int(lanes_.size()); }
    bool isRunning() const { return displayLink_ != nullptr; }
    // Where the random lane choice starts (tests seed it to see one choice).
    void setLaneRandomSeed(quint32 seed) { laneRandom_.seed(seed); }

private:
    QPointer<QWidget> board_;
    QPointer<JySubtitleLabel> label_;
    std::vector<quint8> lanes_; // 1 free, 0 taken
    std::unique_ptr<DisplayLink> displayLink_;
    std::minstd_rand laneRandom_;
};
