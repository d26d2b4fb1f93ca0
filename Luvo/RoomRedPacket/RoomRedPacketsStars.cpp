// Lucky stars and the lucky bag of the red packet feature.
#include "Luvo/RoomRedPacket/RoomRedPackets.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/RoomChannel/RoomFrameWriter.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomRedPacket/LuckyBagAppearButton.h"
#include "Luvo/RoomRedPacket/UILuckyStarCell.h"

#include "platform/clock.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"

#include <algorithm>

namespace {

const QColor kIntroduceBackground(0, 0, 0, 150);
constexpr int kFontSize = 10;
const QColor kOwnIntroduceBackground(90, 90, 90, 170);

constexpr int kMsgLuckyStarProgress = 10010270;
constexpr int kMsgLuckyBagClaim = 10010272;
// The star rows and the bottom row sit this far below the stage's top.
constexpr qreal kLuckyStarTop = 44;
constexpr qint64 kLuckyStarRefreshMs = 5000;
// Chooses the panel in onShowHideLuckyStarIntroduce: this tag means the column's introduction,
// kBottomIntroduceTag the single row's.
constexpr int kTopIntroduceTag = 1234698;
constexpr int kBottomIntroduceTag = 12345698;

} // namespace

// --- Lucky stars ------------------------------------------------------------------------------------

void RoomRedPackets::getLuckyStarProgress()
{
    sendMsg(RoomFrameWriter(kMsgLuckyStarProgress).add("modType", RoomModType::kLuckyStar).text());
}

// Drops the star rows and records. Releasing the timer ends the periodic requests, which would
// otherwise go on after the views are gone, and clearing bIsBottomViewIntroduceShown_ lets the
// single row open its introduction by itself once more.
void RoomRedPackets::reset()
{
    timerRefreshLuckyStarProgress_.reset();
    destroyLuckyStarTopView();
    destroyLuckyStarBottomView();
    luckyStarRecord_.clear();
    bIsBottomViewIntroduceShown_ = false;
}

// Callers first check that no timer exists: assigning here replaces a running one and would start
// its five seconds over.
void RoomRedPackets::startLuckyStarTimer()
{
    timerRefreshLuckyStarProgress_ =
        std::make_unique<Timer>(kLuckyStarRefreshMs, true, this, [this] { onTimerLuckyStar(); });
}

// Merges the records into luckyStarRecord_ before drawing, so a frame that names a few stars
// leaves the others in place. An empty list changes nothing, rows on screen included.
// navBarVisiable() then decides between the full column and the single star nearest its goal.
void RoomRedPackets::onReceiveLuckyStarProgress(const QVariantMap& frame)
{
    const QVariantList list = frame.value(QStringLiteral("list")).toList();
    if (list.isEmpty())
        return;
    for (const QVariant& record : list)
        addLuckyStarRecord(record.toMap());
    if (navBarVisiable()) {
        // A null result also covers rows that were just refreshed in place, so the timer starts
        // after a fresh build, and then only if none is running.
        if (createLuckyStarTopViewInfoSuperView(kLuckyStarTop, luckyStarRecord_,
                                                context()->slot(RoomContext::Slot::Stage)) &&
            !timerRefreshLuckyStarProgress_)
            startLuckyStarTimer();
        return;
    }
    const QVariantMap top = topLuckyStarProgress();
    if (!top.isEmpty())
        createLuckyStarBottomViewInfoSuperView(kLuckyStarTop, top, context()->slot(RoomContext::Slot::Stage));
    else
        destroyLuckyStarBottomView();
}

// Keeps one record per id. A known id overwrites its record at the same index; a new one is placed
// by position, so among positions 1, 3 and 5 a new 4 goes to index 2.
void RoomRedPackets::addLuckyStarRecord(const QVariantMap& record)
{
    const auto id = [](const QVariant& r) { return jsonInt(r.toMap().value(QStringLiteral("id"))); };
    const auto position = [](const QVariant& r) { return jsonInt(r.toMap().value(QStringLiteral("position"))); };
    for (QVariant& kept : luckyStarRecord_) {
        if (id(kept) == id(record)) {
            kept = record;
            return;
        }
    }
    const int at = position(record);
    if (luckyStarRecord_.isEmpty() || at >= position(luckyStarRecord_.last())) {
        luckyStarRecord_.append(record);
        return;
    }
    if (at <= position(luckyStarRecord_.first())) {
        luckyStarRecord_.prepend(record);
        return;
    }
    // The position is now strictly between the first and the last, so a fitting gap exists. An
    // equal position lands before the record that has it: a new 3 among 1, 3 and 5 goes to index
    // 1.
    for (int i = 0; i + 1 < luckyStarRecord_.size(); ++i) {
        if (position(luckyStarRecord_[i]) <= at && position(luckyStarRecord_[i + 1]) >= at) {
            luckyStarRecord_.insert(i + 1, record);
            return;
        }
    }
}

// Share of the current cycle that is done: lastGoal 100, goal 300 and current 260 give 160 / 200 =
// 0.8. The result is not capped, so a current past the goal gives more than 1.
float RoomRedPackets::calcLuckyStarProgress(const QVariantMap& record)
{
    const int last = jsonInt(record.value(QStringLiteral("lastGoal")));
    const int goal = jsonInt(record.value(QStringLiteral("goal")));
    const int current = jsonInt(record.value(QStringLiteral("current")));
    // A goal no higher than where the cycle started is taken as reached, not divided by.
    if (goal <= last)
        return 1.0f;
    return float(double(current - last) / double(goal - last));
}

QVariantMap RoomRedPackets::topLuckyStarProgress() const
{
    QVariantMap best;
    float bestProgress = 0;
    for (const QVariant& value : luckyStarRecord_) {
        const QVariantMap record = value.toMap();
        // A first-cycle star whose winner is already named, or a star that ended for the day.
        const QVariant winner = record.value(QStringLiteral("nickName"));
        if (!record.contains(QStringLiteral("lastGoal")) && winner.isValid() && !winner.isNull())
            continue;
        if (record.contains(QStringLiteral("finishFlag")))
            continue;
        const float progress = calcLuckyStarProgress(record);
        if (progress > bestProgress) {
            bestProgress = progress;
            best = record;
        }
    }
    return bestProgress >= 0.8f ? best : QVariantMap();
}

// Builds the column of rows or refreshes the one on screen. Returns the view after a build, and
// null when there are no records, no parent, or the rows were updated in place; callers start the
// timer by that answer.
UILuckyStarTopView* RoomRedPackets::createLuckyStarTopViewInfoSuperView(qreal y, const QVariantList& records,
                                                                        QWidget* parent)
{
    if (records.isEmpty() || !parent)
        return nullptr;
    // The extra one is the overlay, which is a child of the column but not a row. A different
    // number of stars forces a rebuild, and the new view starts its alternation from zero.
    if (luckyStarTopView_ && subviews(luckyStarTopView_).size() == records.size() + 1) {
        const QList<UILuckyStarCell*> cells = luckyStarTopView_->cells();
        // Passing the column's current flag keeps a refresh from flipping the rows between winner
        // and progress before their turn.
        for (int i = 0; i < cells.size() && i < records.size(); ++i)
            cells[i]->updateIsLuckyUserVisiable(records[i].toMap(), luckyStarTopView_->isLuckyUserVisiable());
        return nullptr;
    }
    destroyLuckyStarTopView();
    auto* top = new UILuckyStarTopView;
    QRectF last;
    for (int i = 0; i < records.size(); ++i) {
        auto* cell = new UILuckyStarCell;
        cell->initializeIsLuckyUserVisiable(records[i].toMap(), top->isLuckyUserVisiable());
        QRectF frame = viewFrame(cell);
        frame.moveTop(y + i * frame.height());
        setViewFrame(cell, frame);
        addSubview(top, cell);
        last = frame;
    }
    // The column itself starts at 0, so its height includes the gap above the rows: three rows of
    // 30 from y 44 end at 134.
    const QRectF frame(0, 0, last.width(), last.bottom());
    setViewFrame(top, frame);
    // Lies over the rows, so that a tap on any of them reaches the clear button and toggles the
    // introduction.
    auto* overlay = new View(frame);
    setViewTag(overlay, UILuckyStarTopView::kOverlayTag);
    auto* clear = new Button(frame, overlay);
    setViewTag(clear, kTopIntroduceTag);
    clear->addTarget(this, [this](Button*) { onShowHideLuckyStarIntroduce(kTopIntroduceTag); });
    // Must stay the overlay's last child, because onShowHideLuckyStarIntroduce finds it by that
    // place.
    auto* introduce = new Button(QRectF(frame.x() + frame.width() + 10, 50, 159, 34), overlay);
    introduce->setObjectName(QStringLiteral("luckyStarIntroduce"));
    setViewTag(introduce, kTopIntroduceTag);
    introduce->setBackgroundImageForState(Image::imageNamed(QStringLiteral("luckyStarDetailBG.png")));
    setViewBackgroundColor(introduce, kIntroduceBackground);
    introduce->setTitleForState(localizedString(QStringLiteral("幸运星介绍")));
    QFont font = introduce->font();
    font.setPixelSize(kFontSize);
    introduce->setTitleFont(font);
    introduce->setTitleEdgeInsets(EdgeInsets{0, 7, 0, 0});
    setViewHidden(introduce, true);
    // Added after the cells for the same lookup, which takes the column's last child as the
    // overlay.
    addSubview(top, overlay);
    addSubview(parent, top);
    luckyStarTopView_ = top;
    tellLuckyStarsPlaced();
    return top;
}

void RoomRedPackets::destroyLuckyStarTopView()
{
    if (luckyStarTopView_)
        removeFromSuperview(luckyStarTopView_);
    // Cleared before the report below, so the removed column no longer counts toward the bottom
    // edge.
    luckyStarTopView_ = nullptr;
    tellLuckyStarsPlaced();
}

// Reports the lowest edge of the star views on screen, or 0 when there are none. A single row at y
// 44 gives 44 + 30 = 74. An unchanged edge is not reported again, so removing a view that does not
// exist stays silent.
void RoomRedPackets::tellLuckyStarsPlaced()
{
    qreal bottom = 0;
    if (luckyStarTopView_)
        bottom = viewFrame(luckyStarTopView_).bottom();
    if (luckyStarBottomView_)
        bottom = std::max(bottom, viewFrame(luckyStarBottomView_).bottom());
    if (bottom == luckyStarsBottom_)
        return;
    // Stored before the callback, so a listener that leads back here is compared with the new
    // edge.
    luckyStarsBottom_ = bottom;
    if (luckyStarsPlaced_)
        luckyStarsPlaced_(bottom);
}

// Shows one star as the single row. An existing row is updated in place, whichever star it held
// before, and keeps its buttons and frame.
void RoomRedPackets::createLuckyStarBottomViewInfoSuperView(qreal y, const QVariantMap& record, QWidget* parent)
{
    if (record.isEmpty() || !parent)
        return;
    bool reached = false;
    if (luckyStarBottomView_) {
        reached = luckyStarBottomView_->updateIsLuckyUserVisiable(record, false);
    } else {
        auto* cell = new UILuckyStarCell;
        cell->setObjectName(QStringLiteral("luckyStarBottomView"));
        reached = cell->initializeIsLuckyUserVisiable(record, false);
        QRectF frame = viewFrame(cell);
        frame.moveTop(y);
        setViewFrame(cell, frame);
        // Initializing with false prefers the last winner's line; this turns the new row to the
        // remaining amount.
        cell->hideLuckyUser();
        auto* clear = new Button(QRectF(QPointF(0, 0), frame.size()), cell);
        setViewTag(clear, kBottomIntroduceTag);
        clear->addTarget(this, [this](Button*) { onShowHideLuckyStarIntroduce(kBottomIntroduceTag); });
        auto* introduce = new Button(QRectF(frame.width() + 10, 7, 159, 34), cell);
        introduce->setObjectName(QStringLiteral("luckyStarNearlyThere"));
        setViewTag(introduce, kBottomIntroduceTag);
        // The conversion needs a real image, so without the picture the introduction has just its
        // background colour.
        if (ImagePtr background = Image::imageNamed(QStringLiteral("luckyStarDetailBG.png")))
            introduce->setBackgroundImageForState(ImageTools::convertToGrayscale(*background));
        setViewBackgroundColor(introduce, kOwnIntroduceBackground);
        introduce->setTitleForState(localizedString(QStringLiteral("还差这么一点")));
        QFont font = introduce->font();
        font.setPixelSize(kFontSize);
        introduce->setTitleFont(font);
        introduce->setTitleEdgeInsets(EdgeInsets{0, 7, 0, 0});
        setViewHidden(introduce, true);
        // The introduction starts 10 points to the right of the 150-wide cell and would be cut
        // away with clipping on.
        setClipsToBounds(cell, false);
        addSubview(parent, cell);
        luckyStarBottomView_ = cell;
        tellLuckyStarsPlaced();
    }
    // Opens the introduction by itself once until reset(), and not for a star already at its goal.
    // It comes after luckyStarBottomView_ is set, since the toggle looks the row up there.
    if (!reached && !bIsBottomViewIntroduceShown_) {
        bIsBottomViewIntroduceShown_ = true;
        onShowHideLuckyStarIntroduce(kBottomIntroduceTag);
    }
}

void RoomRedPackets::destroyLuckyStarBottomView()
{
    if (luckyStarBottomView_)
        removeFromSuperview(luckyStarBottomView_);
    luckyStarBottomView_ = nullptr;
    tellLuckyStarsPlaced();
}

// Swaps the two layouts, so navBarVisiable() must already give the bar's new state. With the bar,
// the column is drawn at once from the kept records and then a fresh copy is requested; without
// it, the timer is dropped and the single row takes over.
void RoomRedPackets::showHideLuckyStar()
{
    if (navBarVisiable()) {
        destroyLuckyStarBottomView();
        if (!luckyStarRecord_.isEmpty() &&
            createLuckyStarTopViewInfoSuperView(kLuckyStarTop, luckyStarRecord_,
                                                context()->slot(RoomContext::Slot::Stage)) &&
            !timerRefreshLuckyStarProgress_)
            startLuckyStarTimer();
        getLuckyStarProgress();
        return;
    }
    destroyLuckyStarTopView();
    timerRefreshLuckyStarProgress_.reset();
    const QVariantMap top = topLuckyStarProgress();
    if (!top.isEmpty())
        createLuckyStarBottomViewInfoSuperView(kLuckyStarTop, top, context()->slot(RoomContext::Slot::Stage));
    else
        destroyLuckyStarBottomView();
}

// The rows change their line on every second tick, so every 10 seconds, while a request goes out
// on each tick.
void RoomRedPackets::onTimerLuckyStar()
{
    if (luckyStarTopView_)
        luckyStarTopView_->updateProgressInSeconds();
    getLuckyStarProgress();
}

// Toggles the introduction by child order: the last child of the column is its overlay, and the
// last child of the overlay or of the single row is the introduction. A child added after them
// would be toggled instead. An empty list yields null and nothing happens.
void RoomRedPackets::onShowHideLuckyStarIntroduce(int senderTag)
{
    QWidget* holder = nullptr;
    if (senderTag == kTopIntroduceTag && luckyStarTopView_)
        holder = subviews(luckyStarTopView_).value(subviews(luckyStarTopView_).size() - 1);
    else if (senderTag == kBottomIntroduceTag)
        holder = luckyStarBottomView_;
    if (!holder)
        return;
    if (QWidget* introduce = subviews(holder).value(subviews(holder).size() - 1))
        setViewHidden(introduce, !isViewHidden(introduce));
}

// --- Lucky bag --------------------------------------------------------------------------------------

void RoomRedPackets::onReceiveLuckyStarPrompt(const QVariantMap& frame)
{
    auto* bag = new LuckyBagAppearButton;
    bag->appearInParentVideoChatViewControllerLuckyStarID(context()->slot(RoomContext::Slot::Overlay), this,
                                                          jsonInt(frame.value(QStringLiteral("id"))));
}

bool RoomRedPackets::sendWinLuckyBag(int luckyStarId)
{
    return sendMsg(
        RoomFrameWriter(kMsgLuckyBagClaim).add("modType", RoomModType::kLuckyStar).add("id", luckyStarId).text());
}

// The id check keeps the end of one star's bag from closing a bag that belongs to another star.
// With no bag the cast gives null and the call does nothing.
void RoomRedPackets::luckyBagDisappear(int luckyStarId)
{
    if (auto* bag = qobject_cast<LuckyBagAppearButton*>(lbab_.data()); bag && bag->luckyStarID() == luckyStarId)
        bag->disappear(true);
}
