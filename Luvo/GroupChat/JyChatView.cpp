/*
 * Shows the chat records as a table that is its own data source and delegate. JyChatRows holds the
 * records, and its signals lead here to a redraw of the visible rows, a full reload or a slightly
 * delayed append that keeps the newest row in view if it was in view before. Sections are sorted
 * before the table asks for its counts. The class also runs voice playback: playing_ is the one
 * record being played, and a tap, the player's status, a guard timer or the application losing
 * focus ends it through endVoice.
 */
#include "Luvo/GroupChat/JyChatView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoEmoticons.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/JyChatCellFactory.h"
#include "Luvo/GroupChat/JyImageChatCell.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "Luvo/RoomBottomBar/libamr/LuvoVoiceFetcher.h"

#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/uikit/progress.h"

#include <algorithm>
#include <utility>

namespace {

constexpr QRectF kRichLabelFrame(0, 0, 204, 1000);
constexpr qreal kRclblFontSize = 14;
// A voice's guard beyond its length, in seconds: before its sound has begun (the decoding, a sound
// device that opens late), and after, from where the device last stood (the device playing out
// what it holds). A device that still moves keeps the voice: a busy machine plays late, not short.
constexpr double kVoiceStartAllowance = 5;
constexpr double kVoiceEndAllowance = 1;

double nowSeconds()
{
    return double(Clock::now()) / 1000.0;
}

} // namespace

JyChatView::JyChatView(const QRectF& frame, QWidget* parent)
    : TableView(frame, Style::Plain, parent),
      rclbl_(new RichTextLabel(kRichLabelFrame, this)),
      audioMgr_(LuvoAudioManager::shareInstance())
{
    setDataSource(this);
    setDelegate(this);
    setSeparatorStyle(SeparatorStyle::None);
    setAllowsSelection(false);
    setViewBackgroundColor(this, LuvoPalette::kScreenBackground);
    // The measuring label is never shown.
    rclbl_->setFont(systemFontOfSize(kRclblFontSize));
    rclbl_->setImageProvider(&JyChatView::emoticonPicture);
    setViewHidden(rclbl_, true);
    defaultHeadIcons_ = {Image::imageNamed(QStringLiteral("wommen")), Image::imageNamed(QStringLiteral("man")),
                         Image::imageNamed(QStringLiteral("right_head_bg.png"))};
    // From here on rows_ is not null: setRows ignores a null pointer, and the other methods use
    // rows_ without a test.
    setRows(std::make_shared<JyChatRows>());
    NotificationCenter::defaultCenter().addObserver(this, kAudioPlayerStatusNotification,
                                                    [this](const Notification& n) { onAudioStatus(n.userInfo); });
}

void JyChatView::setRows(std::shared_ptr<JyChatRows> rows)
{
    if (!rows || rows == rows_)
        return;
    // The old rows may live on elsewhere, and without this their signals would still redraw the
    // table.
    if (rows_)
        disconnect(rows_.get(), nullptr, this, nullptr);
    rows_ = std::move(rows);
    // The pending append was meant for the old records. Nothing is reloaded here, so the caller
    // has to reload for the new rows to show.
    newRecordsPending_.cancel();
    connect(rows_.get(), &JyChatRows::statesChanged, this, &JyChatView::reloadVisibleRows);
    connect(rows_.get(), &JyChatRows::recordsArrived, this, &JyChatView::showNewRecordsSoon);
    connect(rows_.get(), &JyChatRows::recordsChanged, this, &JyChatView::reloadData);
}

JyChatView::~JyChatView()
{
    // The observers go first, so a status sent while the player stops does not reach a view being
    // destroyed.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (playing_) {
        // The rows are shared and may outlive the view, so the record must not stay marked as
        // playing.
        playing_->eVoiceStatus = JyVoiceReady;
        timerStopVoice_.reset();
        audioMgr_->stop();
    }
}

ImagePtr JyChatView::emoticonPicture(const QString& src)
{
    for (int i = 0; i < LuvoEmoticons::kCount; ++i)
        if (LuvoEmoticons::pictureName(i) == src)
            return LuvoIconManager::getEmotionIcon(i);
    return nullptr;
}

// --- Sections -----------------------------------------------------------------------------------

void JyChatView::reloadData()
{
    // A full reload takes in what the pending append would have shown. The sort comes before the
    // base reload, which asks for section and row counts.
    newRecordsPending_.cancel();
    rows_->sortOutRecords();
    TableView::reloadData();
}

void JyChatView::reloadVisibleRows()
{
    // States changed, not the order: only the rows on screen are drawn again.
    reloadRowsAtIndexPaths(indexPathsForVisibleRows());
}

void JyChatView::showNewRecordsSoon()
{
    // Arrivals during the delay share one update, since a pending call is not started again.
    if (!newRecordsPending_.isPending())
        newRecordsPending_ = Clock::after(kFrameMs, this, [this] { showNewRecords(); });
}

bool JyChatView::isShowingLatest() const
{
    const qreal visible = viewBounds(this).height();
    const qreal y = contentOffset().y();
    // Within 3 of the bottom counts as there: in a view 400 high with content of 1000 and no
    // inset, an offset of 598 passes and 590 does not.
    if (std::abs(y + visible - contentSize().height() - contentInset().bottom) < 3)
        return true;
    // On the way there, as the list follows the newest rows (not dragged nor moved elsewhere since).
    return following_ && !isTracking() && !isDragging() && y >= std::min(followFrom_, followTo_) - 0.5 &&
           y <= std::max(followFrom_, followTo_) + 0.5;
}

void JyChatView::showNewRecords(bool followAnimated)
{
    newRecordsPending_.cancel();
    // This and the next answer are taken before the sort: afterwards the content may be taller and
    // the records count as placed.
    const bool follow = isShowingLatest();
    const bool hadRecords = rows_->hasUnplacedRecords();
    // After a full sort rows may have moved, so the whole table is loaded again. The base method
    // is enough, as the sorting is done.
    if (!rows_->sortOutRecords()) {
        TableView::reloadData();
    } else if (hadRecords) {
        // Rows only added after the last one: the cells on screen keep their rows, the heights are
        // the records' own, so only the new rows are laid out.
        beginUpdates();
        endUpdates();
    }
    // Someone who has scrolled up keeps their place, and a call without new records does not move
    // the list.
    if (!hadRecords || !follow)
        return;
    showLatestCell(followAnimated);
}

int JyChatView::numberOfSectionsInTableView(TableView*)
{
    return int(rows_->recordsInSections().size());
}

int JyChatView::tableViewNumberOfRowsInSection(TableView*, int section)
{
    const auto& sections = rows_->recordsInSections();
    // The extra one is the time row, so row numbers run one ahead of the record indices.
    return section < int(sections.size()) ? int(sections[section].size()) + 1 : 0;
}

TableViewCell* JyChatView::tableViewCellForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    const JyChatRecordPtr record = recordAtIndexPath(indexPath);
    const JyChatCellKind kind = record ? chatCellKindOf(*record) : JyChatCellKind::Time;
    const QString identifier = chatCellIdentifier(kind);
    // The cast relies on cells under these identifiers coming from makeChatCell.
    auto* cell = static_cast<JyChatCell*>(dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = makeChatCell(kind, this);
    if (!record) {
        setTimeOfChatCell(cell, timeTextOfSection(indexPath.section));
    } else if (auto* imageCell = dynamic_cast<JyImageChatCell*>(cell)) {
        // The loaded thumbnail stays in the picture loader's bounded cache, not in the record: a
        // row shown again finds it there at once.
        imageCell->setInfoAndCompletedAndDefaultIcons(
            record, [](const ImagePtr&, QWidget* view) { setViewBackgroundColor(view, Qt::white); }, defaultHeadIcons_);
    } else {
        cell->setInfoAndDefaultIcons(record, defaultHeadIcons_);
    }
    return cell;
}

// --- Heights ------------------------------------------------------------------------------------

qreal JyChatView::widthForDuration(double duration)
{
    // Grows evenly from 160 at 1 s to 317 at 120 s and is held at both ends: 60.5 s gives x = 0.5
    // and a width of 238.5, 0 s gives 160 and 300 s gives 317.
    const double x = std::min(1.0, (duration - 1) / 119);
    return x < 0 ? 160 : 160 + 157 * x;
}

QSizeF JyChatView::estimateCellSize(const QString& markup)
{
    ++textMeasures_;
    rclbl_->setComponents(RichTextLabel::extractTextStyle(markup));
    QSizeF size = rclbl_->optimumSize();
    if (!LuvoTools::isIOS7())
        size += QSizeF(6, 3);
    return size;
}

qreal JyChatView::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    const JyChatRecordPtr record = recordAtIndexPath(indexPath);
    if (!record || record->eStatus() == JyChatStatusSystem)
        return 30;
    const bool someone = record->eStatus() == JyChatStatusSomeone;
    switch (record->kind()) {
    case JyBaseChatRecord::Kind::Text: {
        // Measured once: a record's text never changes.
        if (!record->contentSize().isValid())
            record->setContentSize(estimateCellSize(static_cast<JyTextRecord&>(*record).strTextHtml()));
        // A text 10 high gets the least height, 61 for another member and 48 for the user. One 40
        // high gives 85 and 73.
        const qreal h = record->contentSize().height();
        return someone ? std::max<qreal>(h + 45, 61) : std::max<qreal>(h + 33, 48);
    }
    case JyBaseChatRecord::Kind::Image: return record->contentSize().height() + (someone ? 27 : 14);
    case JyBaseChatRecord::Kind::Voice: {
        // The height is fixed, but the width depends on the length and is written into the record
        // during this pass.
        const qreal height = someone ? 61 : 48;
        record->setContentSize(QSizeF(widthForDuration(static_cast<JyVoiceRecord&>(*record).duration), height));
        return height;
    }
    case JyBaseChatRecord::Kind::Gif: record->setContentSize(QSizeF(100, 100)); return someone ? 127 : 114;
    case JyBaseChatRecord::Kind::System: break;
    }
    return 30;
}

void JyChatView::tableViewWillDisplayCellForRowAtIndexPath(TableView*, TableViewCell* cell, const IndexPath&)
{
    static_cast<JyChatCell*>(cell)->willDisplay();
}

void JyChatView::tableViewDidEndDisplayingCellForRowAtIndexPath(TableView*, TableViewCell* cell, const IndexPath&)
{
    static_cast<JyChatCell*>(cell)->didEndDisplay();
}

// --- Scrolling ------------------------------------------------------------------------------------

void JyChatView::showLatestCell(bool animated)
{
    if (rows_->recordsInSections().empty())
        return;
    const int section = int(rows_->recordsInSections().size()) - 1;
    const int rows = numberOfRowsInSection(section);
    if (rows <= 0)
        return;
    // Brings the last row's bottom to the bottom of the view: with that bottom at 1000, a view 400
    // high and no inset, y is 600. The lower limit keeps short content at the top.
    const QRectF rect = rectForRowAtIndexPath({section, rows - 1});
    const qreal y = std::max(minimumContentOffset().y(), rect.bottom() - height() + contentInset().bottom);
    // On its way there the list counts as showing its newest row: a row that comes meanwhile (an
    // own message's echo under a new time row) is followed too.
    followFrom_ = animated ? contentOffset().y() : y;
    // Without animation both ends of the range are y, and isShowingLatest allows half a point on
    // either side.
    followTo_ = y;
    following_ = true;
    setContentOffset(QPointF(contentOffset().x(), y), animated);
}

void JyChatView::increaseOffset(qreal offset)
{
    if (offset == 0)
        return;
    setContentOffset(contentOffset() + QPointF(0, offset));
}

void JyChatView::setMoreRecords(bool more)
{
    if (!more) {
        setTableHeaderView(nullptr);
        return;
    }
    // A repeated call keeps the present header, so its spinner is not started anew.
    if (tableHeaderView())
        return;
    auto* header = new View(QRectF(0, 0, width(), kMoreRecordsHeaderHeight));
    header->setObjectName(QStringLiteral("moreRecordsHeader"));
    auto* spinner = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, header);
    setViewFrame(spinner, QRectF((width() - 20) / 2, (kMoreRecordsHeaderHeight - 20) / 2, 20, 20));
    spinner->startAnimating();
    setTableHeaderView(header);
}

void JyChatView::setShrink(qreal shrink)
{
    if (shrink == shrink_)
        return;
    EdgeInsets inset = contentInset();
    // The difference is added rather than the value, so the rest of the inset survives: going from
    // 40 to 10 takes 30 off the top.
    inset.top += shrink - shrink_;
    setContentInset(inset);
    shrink_ = shrink;
}

void JyChatView::scrollViewWillBeginDragging(ScrollView*)
{
    // A drag ends the following, so the range set by showLatestCell no longer counts as showing
    // the newest row.
    following_ = false;
    callOptional(cvdelegate(), [](JyChatViewDelagate& d) { d.dragingBegan(); });
}

void JyChatView::mouseReleaseEvent(QMouseEvent* event)
{
    TableView::mouseReleaseEvent(event);
    // A release reports the same call as a drag's beginning, so the delegate can get it twice for
    // one drag, and for a plain click as well.
    callOptional(cvdelegate(), [](JyChatViewDelagate& d) { d.dragingBegan(); });
}

void JyChatView::scrollViewDidEndDraggingWillDecelerate(ScrollView*, bool decelerate)
{
    if (!decelerate)
        scrollStopped();
}

void JyChatView::scrollViewDidEndDecelerating(ScrollView*)
{
    scrollStopped();
}

void JyChatView::scrollStopped()
{
    // Older records are asked for when the list comes to rest less than the header's height from
    // the top.
    if (!moreRecords() || contentOffset().y() >= kMoreRecordsHeaderHeight)
        return;
    const auto& records = rows_->allRecords();
    // In a sorted list the first record is the oldest, and its time tells the delegate where to go
    // on. An empty chat asks from the present time.
    const double time = records.empty() ? nowSeconds() : records.front()->timeStamp();
    callOptional(cvdelegate(), [time](JyChatViewDelagate& d) { d.requestMoreRecords(time); });
}

// --- Voice ------------------------------------------------------------------------------------------

JyChatRecordPtr JyChatView::playingRecord() const
{
    return playing_;
}

bool JyChatView::startVoicePlaying(const std::shared_ptr<JyVoiceRecord>& record)
{
    // The state is set before play(), because onAudioStatus drops a status while playing_ is empty
    // and would miss one sent during that call.
    record->eVoiceStatus = JyVoicePlaying;
    playing_ = record;
    voiceBegan_ = false;
    // A voice ends with its sound. Its timer stands guard: until the sound begins (the file is
    // decoded, the sound device opened: not at once at a process's first sound) the message's
    // length and a start's allowance from the tap, then the sound's own length from its beginning.
    armVoiceEnd(record->duration + kVoiceStartAllowance);
    NotificationCenter::defaultCenter().addObserver(this, kApplicationResignActive,
                                                    [this](const Notification&) { stopVoiceAndReload(); });
    const bool onCell = record->onCell();
    audioMgr_->play(record->strLocalUrl);
    return onCell;
}

void JyChatView::armVoiceEnd(double seconds)
{
    // The earlier timer has to go, or it would end the voice at its old time.
    if (timerStopVoice_)
        timerStopVoice_->invalidate();
    timerStopVoice_ = LuvoTools::startTimerWithIntervalTargetActionUserInfoRepeats(
        std::max(seconds, 0.0), this, &JyChatView::onVoiceTimeOver, QVariant(), false);
}

void JyChatView::onAudioStatus(const QVariantMap& info)
{
    if (!playing_)
        return;
    const int status = info.value(QStringLiteral("status")).toInt();
    if (status == AudioStatusPaused)
        return;
    if (status == AudioStatusPlaying) {
        // At its beginning and at each tick while it plays: the guard follows the device.
        const double position = info.value(QStringLiteral("currentTime")).toDouble();
        // The first playing status fixes the length to guard by. It is the longer of the message's
        // and the player's, so too short a length in the message does not cut the sound.
        if (!std::exchange(voiceBegan_, true)) {
            voiceLength_ = std::max(playing_->duration, info.value(QStringLiteral("duration")).toDouble());
            guardVoiceFrom(position);
        } else if (position > guardPosition_) {
            // A tick without progress leaves the timer alone, so a device that is stuck still runs
            // into it.
            guardVoiceFrom(position);
        }
        return;
    }
    // Played to its end, not playable, or the player taken by a recording or another screen.
    if (endVoice())
        reloadVisibleRows();
}

void JyChatView::guardVoiceFrom(double position)
{
    guardPosition_ = position;
    // With a length of 10 s and the device at 4 s the timer is set to 7 s: the 6 left and the
    // allowance of 1.
    armVoiceEnd(voiceLength_ - position + kVoiceEndAllowance);
}

// Resets the playback state without touching the player, so a caller that wants silence calls
// stop() itself. The result says whether the record is on a cell and needs a redraw.
bool JyChatView::endVoice()
{
    if (!playing_)
        return false;
    const std::shared_ptr<JyVoiceRecord> stopped = std::move(playing_);
    playing_.reset();
    stopped->eVoiceStatus = JyVoiceReady;
    if (timerStopVoice_)
        timerStopVoice_->invalidate();
    timerStopVoice_.reset();
    NotificationCenter::defaultCenter().removeObserver(this, kApplicationResignActive);
    return stopped->onCell();
}

bool JyChatView::stopAllVoiceExcept(const JyChatRecordPtr& except)
{
    if (!playing_ || playing_ == except)
        return false;
    // The state is cleared before stop(), so a status the player sends while stopping finds no
    // playing record and is ignored.
    const bool onCell = endVoice();
    audioMgr_->stop();
    return onCell;
}

void JyChatView::onVoiceTimeOver(ScheduledTimer&)
{
    // The guard's time came before the tick that would have moved it (the main thread held up):
    // a device that has played on since keeps its voice.
    if (voiceBegan_) {
        // A device that has not moved since the last guard, or has reached the full length, is
        // taken as finished.
        const double position = audioMgr_->playingTime();
        if (position > guardPosition_ && position < voiceLength_) {
            guardVoiceFrom(position);
            return;
        }
    }
    stopVoiceAndReload();
}

void JyChatView::stopVoiceAndReload()
{
    if (stopAllVoiceExcept(nullptr))
        reloadVisibleRows();
}

void JyChatView::onPlayVoice(const JyChatRecordPtr& record)
{
    const auto voice = std::dynamic_pointer_cast<JyVoiceRecord>(record);
    if (!voice)
        return;
    // Another voice stops first. The tapped one is spared here, so a tap on a playing voice
    // reaches the switch and is stopped there.
    bool reload = stopAllVoiceExcept(voice);
    switch (voice->eVoiceStatus) {
    // The call stands left of ||, so it runs even when a redraw is already due.
    case JyVoiceReady: reload = startVoicePlaying(voice) || reload; break;
    // A voice still being fetched is not playing_, so a tap on it stops nothing and the fetch goes
    // on.
    case JyVoiceFetching:
    case JyVoicePlaying: reload = stopAllVoiceExcept(nullptr) || reload; break;
    default:
        // Set before the fetch, so that a callback coming at once would not have its status
        // overwritten.
        voice->eVoiceStatus = JyVoiceFetching;
        fetchVoice(voice);
        reload = reload || voice->onCell();
        break;
    }
    if (reload)
        reloadVisibleRows();
}

void JyChatView::fetchVoice(const std::shared_ptr<JyVoiceRecord>& record)
{
    // The captured pointer keeps the record alive until the path comes, even if it has left the
    // rows meanwhile.
    LuvoVoiceFetcher::fetchVoice(record->strRemoteUrl, this, [this, record](const QString& path) {
        if (path.isNull()) {
            // Nothing to play: the next tap tries again.
            record->eVoiceStatus = JyVoiceNotFetched;
            if (record->onCell())
                reloadVisibleRows();
            return;
        }
        record->strLocalUrl = path;
        // If another voice plays or a recording runs by now, this one is left ready, and a later
        // tap plays it from the local file.
        if (playing_ || isRecording_) {
            record->eVoiceStatus = JyVoiceReady;
            if (record->onCell())
                reloadVisibleRows();
            return;
        }
        if (startVoicePlaying(record))
            reloadVisibleRows();
    });
}

void JyChatView::resendRecord(const JyChatRecordPtr& record)
{
    if (record)
        callOptional(cvdelegate(), [&record](JyChatViewDelagate& d) { d.tryAgain(record); });
}

// --- Cells ------------------------------------------------------------------------------------------

void JyChatView::onMyTextChatCellDoubleTaped(JyChatCell* cell)
{
    onSomeoneTextChatCellDoubleTaped(cell);
}

void JyChatView::onSomeoneTextChatCellDoubleTaped(JyChatCell* cell)
{
    // The cast gives null for a cell without a record or with another kind of record, and then the
    // delegate is not called.
    if (auto text = std::dynamic_pointer_cast<JyTextRecord>(cell->record()))
        callOptional(cvdelegate(), [&text](JyChatViewDelagate& d) { d.onTextRecordDoubleTaped(text); });
}

void JyChatView::onMyImageChatCellTapped(JyChatCell* cell)
{
    onSomeoneImageChatCellTapped(cell);
}

void JyChatView::onSomeoneImageChatCellTapped(JyChatCell* cell)
{
    if (auto image = std::dynamic_pointer_cast<JyImageRecord>(cell->record()))
        callOptional(cvdelegate(), [&image](JyChatViewDelagate& d) { d.onImageRecordTapped(image); });
}

void JyChatView::onChatCellPortraitTapped(int userId)
{
    callOptional(cvdelegate(), [userId](JyChatViewDelagate& d) { d.onPortraitTapped(userId); });
}
