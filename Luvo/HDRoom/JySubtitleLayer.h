// One flying comment over the HD viewer's video. It is drawn once, when made, with the viewer's
// shared label; afterwards it only moves: from the board's right edge until it is wholly past the
// left edge in exactly kCrossingSeconds, whatever its length, its place depending only on the time
// since it was made (a late tick never slows it down).
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class JySubtitleLabel;

class JySubtitleLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCrossingSeconds = 8;
    static constexpr int kLaneHeight = 25;
    static constexpr int kLaneTop = 7;
    static constexpr int kExtraWidth = 48;

    // What a move found.
    enum MoveResult { Entering = 0, Running = 1, Gone = 2 };

    static qreal laneIndex2VerticalPosition(int laneIndex) { return laneIndex * kLaneHeight + kLaneTop; }

    // Made on `board` at x `posX` in lane `laneIndex`, drawn at once.
    JySubtitleLayer(const QString& subtitle, JySubtitleLabel* label, qreal posX, int laneIndex, bool isOwner,
                    QWidget* board);

    // Places the comment for the current time. Entering: its tail has not yet left the entry edge
    // (its lane is taken); Running: the lane is free again; Gone: wholly past the left edge.
    MoveResult move();

    int laneIndex() const { return laneIndex_; }
    bool isMine() const { return isMine_; }
    const QString& subtitle() const { return strSubtitle_; }
    // The comment's colours: yellow for the viewer's own, white for everyone else's.
    static QColor colorFor(bool mine);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawInContext();

    QString strSubtitle_;
    QPointer<JySubtitleLabel> lblSubtitle_;
    bool isMine_;
    qreal initialX_;
    double timeStamp_; // seconds since 1970
    int laneIndex_;
    QPixmap picture_;
};
