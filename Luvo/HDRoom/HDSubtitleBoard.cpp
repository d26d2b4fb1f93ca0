/*
 * Keeps no list of the flying comments: they are found among the board's children when needed, and
 * the lane table is worked out afresh from them at each tick. add() starts the clock when it is
 * not running, and the tick that removes the last comment stops it. Until layout() has made the
 * lane table, new comments go to lane 0.
 */
#include "Luvo/HDRoom/HDSubtitleBoard.h"

#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/HDRoom/JySubtitleLabel.h"
#include "Luvo/HDRoom/JySubtitleLayer.h"

#include "platform/uikit/view.h"

#include <QWidget>

#include <algorithm>

namespace {

constexpr qreal kLabelFontSize = 16;

// The comment layers on the board, newest first.
QList<JySubtitleLayer*> layersNewestFirst(QWidget* board)
{
    QList<JySubtitleLayer*> layers;
    // Children stand in the order they were added, so walking backwards gives the newest first.
    // The separate list lets tick() delete layers while it loops.
    const auto children = board->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (auto* layer = qobject_cast<JySubtitleLayer*>(*it))
            layers.append(layer);
    }
    return layers;
}

} // namespace

HDSubtitleBoard::HDSubtitleBoard(QWidget* container, QWidget* labelParent) : QObject(container)
{
    board_ = new QWidget(container);
    board_->setObjectName(QStringLiteral("subtitleBoard"));
    board_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_ = new JySubtitleLabel(labelParent);
    label_->setFont(boldSystemFontOfSize(kLabelFontSize));
    label_->hide();
}

HDSubtitleBoard::~HDSubtitleBoard()
{
    stop();
}

void HDSubtitleBoard::layout(const QRectF& frame)
{
    setViewFrame(board_, frame);
    // A board lower than one lane still keeps one, so a crowd of comments always has a lane to go to.
    lanes_.assign(std::max(1, board_->height() / JySubtitleLayer::kLaneHeight), 1);
}

void HDSubtitleBoard::add(const QString& text, bool mine)
{
    if (!board_)
        return;
    // A tick first, so the lane table counts every comment already on the board.
    if (displayLink_)
        tick(*displayLink_);
    // Tested again because the tick above may have removed the last comment and stopped the clock.
    if (!displayLink_)
        displayLink_ = LuvoTools::startDisplayLinkFrameIntervalTargetAction(kDisplayLinkFrameInterval, this,
                                                                            &HDSubtitleBoard::tick);
    new JySubtitleLayer(text, label_, board_->width(), findFreeLane(), mine, board_);
}

void HDSubtitleBoard::tick(DisplayLink&)
{
    if (!board_)
        return;
    // Only comments still entering take their lane back, so a new one may follow a running comment
    // in the same lane.
    std::fill(lanes_.begin(), lanes_.end(), 1);
    const QList<JySubtitleLayer*> layers = layersNewestFirst(board_);
    for (JySubtitleLayer* layer : layers) {
        switch (layer->move()) {
        case JySubtitleLayer::Entering:
            // A later layout() can shorten the table, leaving an older comment's lane outside it.
            if (layer->laneIndex() >= 0 && size_t(layer->laneIndex()) < lanes_.size())
                lanes_[layer->laneIndex()] = 0;
            break;
        case JySubtitleLayer::Gone: delete layer; break;
        case JySubtitleLayer::Running: break;
        }
    }
    if (layersNewestFirst(board_).isEmpty())
        stop();
}

int HDSubtitleBoard::findFreeLane()
{
    for (size_t lane = 0; lane < lanes_.size(); ++lane) {
        if (lanes_[lane])
            return int(lane);
    }
    // An empty table is answered first, as the remainder by zero is undefined.
    return lanes_.empty() ? 0 : int(laneRandom_() % lanes_.size());
}

void HDSubtitleBoard::stop()
{
    // Comments still on the board stay where they are; the next add() starts a new clock that
    // moves them on.
    if (displayLink_)
        displayLink_->invalidate();
    displayLink_.reset();
}
