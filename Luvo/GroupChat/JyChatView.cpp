#include "Luvo/GroupChat/JyChatView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoEmoticons.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/JyChatCellFactory.h"
#include "Luvo/GroupChat/JyImageChatCell.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "Luvo/RoomBottomBar/libamr/LuvoVoiceFetcher.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/notification_center.h"
#include "platform/uikit/progress.h"

#include <QFile>

#include <algorithm>

namespace {

constexpr QRectF kRichLabelFrame(0, 0, 204, 1000);
constexpr qreal kRclblFontSize = 14;

double nowSeconds()
{
    return double(Clock::now()) / 1000.0;
}

template <class T>
void eraseRecord(std::vector<T>& list, const JyBaseChatRecord* record)
{
    std::erase_if(list, [record](const T& r) { return r.get() == record; });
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
}

JyChatView::~JyChatView()
{
    stopMonitor();
    if (playing_) {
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

// --- Adding -------------------------------------------------------------------------------------

double JyChatView::ownTime(double time) const
{
    if (time != 0)
        return time;
    return allRecords_.empty() ? nowSeconds() : allRecords_.back()->timeStamp() + 1;
}

template <class R>
std::shared_ptr<R> JyChatView::append(std::shared_ptr<R> record)
{
    // Placed by the next pass: appended when it comes after every row, else everything is sorted.
    allRecords_.push_back(record);
    return record;
}

std::shared_ptr<JySomeoneTextRecord> JyChatView::addSomeoneTextAndTimeAndUserID(const QString& text, double time,
                                                                                int userId)
{
    if (text.isNull()) {
        LUVO_LOG(QStringLiteral("addSomeoneText里面 strTextNetwork 为 nil"));
        return nullptr;
    }
    auto record = append(std::make_shared<JySomeoneTextRecord>(time, userId, text));
    allUncompeleteRecords_.push_back(record);
    return record;
}

std::shared_ptr<JySomeoneImageRecord>
JyChatView::addSomeoneImageUrlAndThumbUrlAndThumbSizeAndTimeAndUserID(const QString& imageUrl, const QString& thumbUrl,
                                                                      const QSizeF& thumbSize, double time, int userId)
{
    auto record = append(std::make_shared<JySomeoneImageRecord>(time, userId, imageUrl, thumbUrl));
    record->setContentSize(thumbSize);
    allUncompeleteRecords_.push_back(record);
    imageRecords_.push_back(record);
    return record;
}

std::shared_ptr<JySomeoneVoiceRecord>
JyChatView::addSomeoneVoiceAndDruationAndTimeAndUserIDAndMsgObj(const QString& remoteUrl, double duration, double time,
                                                                int userId, const LuvoXMPPMessageObjectPtr& msgObj)
{
    auto record = append(std::make_shared<JySomeoneVoiceRecord>(time, userId, remoteUrl, duration, msgObj));
    allUncompeleteRecords_.push_back(record);
    return record;
}

std::shared_ptr<JySystemRecord> JyChatView::addSystemMessageAndTimeAndUserId(const LuvoXMPPMessageObjectPtr& msgObj,
                                                                             double time, int userId)
{
    auto record = append(std::make_shared<JySystemRecord>(time, userId, msgObj));
    record->setStrContent(QString());
    allUncompeleteRecords_.push_back(record);
    return record;
}

std::shared_ptr<JyGifRecord>
JyChatView::addGifAndFacePackIdAndGifUrlAndSizeUserIdAndTimeAndIsMine(const QString& gifName, int facePackId,
                                                                      const QString& gifUrl, const QSizeF& size,
                                                                      int userId, double time, bool isMine)
{
    auto record =
        append(std::make_shared<JyGifRecord>(ownTime(time), userId, facePackId, gifName, gifUrl, size, isMine));
    if (!isMine)
        allUncompeleteRecords_.push_back(record);
    return record;
}

std::shared_ptr<JyMyTextRecord> JyChatView::addMyTextAndTimeAndSendingAnimation(const QString& text, double time,
                                                                                bool sending)
{
    auto record = append(std::make_shared<JyMyTextRecord>(ownTime(time), text));
    if (sending)
        record->setEStatus(JyChatStatusSending);
    return record;
}

std::shared_ptr<JyMyImageRecord> JyChatView::addMyImageUrlAndThumbUrlAndThumbnailAndThumbSizeAndTimeAndSendingAnimation(
    const QString& imageUrl, const QString& thumbUrl, const ImagePtr& thumbnail, const QSizeF& thumbSize, double time,
    bool sending)
{
    auto record = append(std::make_shared<JyMyImageRecord>(ownTime(time), imageUrl, thumbUrl, thumbnail, thumbSize));
    if (sending)
        record->setEStatus(JyChatStatusUploading);
    imageRecords_.push_back(record);
    return record;
}

std::shared_ptr<JyMyVoiceRecord> JyChatView::addMyVoiceAndRemoteUrlWithDurationAndTimeAndSendingAnimation(
    const QString& localUrl, const QString& remoteUrl, double duration, double time, bool sending)
{
    auto record = append(std::make_shared<JyMyVoiceRecord>(ownTime(time), localUrl, remoteUrl, duration));
    if (sending)
        record->setEStatus(JyChatStatusUploading);
    return record;
}

QSizeF JyChatView::thumbSizeFor(const QSizeF& original)
{
    if (original.width() <= 0 || original.height() <= 0)
        return QSizeF(kThumbSide, kThumbSide);
    return original.scaled(QSizeF(kThumbSide, kThumbSide), Qt::KeepAspectRatio)
        .boundedTo(original)
        .expandedTo(QSizeF(20, 20));
}

JyChatRecordPtr JyChatView::addMessageObject(const LuvoXMPPMessageObjectPtr& message, int groupId)
{
    if (!message)
        return nullptr;
    const double time = message->timestamp / 1000;
    const int user = message->userId;
    const bool mine = user == JyBaseChatRecord::currentUserId();
    JyChatRecordPtr record;
    switch (message->msgType()) {
    case 10: record = addSystemMessageAndTimeAndUserId(message, time, user); break;
    case 21:
        record = mine ? JyChatRecordPtr(addMyTextAndTimeAndSendingAnimation(message->text(), time, false))
                      : JyChatRecordPtr(addSomeoneTextAndTimeAndUserID(message->text(), time, user));
        break;
    case 22: {
        const QSizeF thumb = thumbSizeFor(message->originalSize());
        record = mine ? JyChatRecordPtr(addMyImageUrlAndThumbUrlAndThumbnailAndThumbSizeAndTimeAndSendingAnimation(
                            message->originalUrl(), message->thumbUrl(), nullptr, thumb, time, false))
                      : JyChatRecordPtr(addSomeoneImageUrlAndThumbUrlAndThumbSizeAndTimeAndUserID(
                            message->originalUrl(), message->thumbUrl(), thumb, time, user));
        break;
    }
    case 23:
        record = mine ? JyChatRecordPtr(addMyVoiceAndRemoteUrlWithDurationAndTimeAndSendingAnimation(
                            QString(), message->audioUrl(), message->duration(), time, false))
                      : JyChatRecordPtr(addSomeoneVoiceAndDruationAndTimeAndUserIDAndMsgObj(
                            message->audioUrl(), message->duration(), time, user, message));
        break;
    case 24:
        record = addGifAndFacePackIdAndGifUrlAndSizeUserIdAndTimeAndIsMine(
            message->getGifName(), message->getFacePackId(), message->originalUrl(), message->originalSize(), user,
            time, mine);
        break;
    default: return nullptr;
    }
    if (!record)
        return nullptr;
    record->setMsgID(message->msgId());
    if (!mine || message->msgType() == 10) {
        LuvoXMPPManager* service = LuvoXMPPManager::sharedInstance();
        if (const LuvoXMPPMemberObjPtr known = service->information().cachedMember(user); known && known->hasNicknames)
            padMemberInGroup(*known, groupId);
        else
            service->information().fetchMemberDetailInfo(user);
    }
    return record;
}

void JyChatView::padMemberInGroup(const LuvoXMPPMemberObj& member, int groupId)
{
    const QString inGroup = member.nicknames.value(QString::number(groupId)).toString();
    padUserIdWithHeadIconAndNicknameAndGender(member.userid, member.pp_128,
                                              inGroup.isEmpty() ? member.nickname : inGroup, member.gender);
}

void JyChatView::removeRecord(const JyChatRecordPtr& record)
{
    if (!record)
        return;
    eraseRecord(allRecords_, record.get());
    eraseRecord(allMySendXMPPRecords_, record.get());
    eraseRecord(imageRecords_, record.get());
    eraseRecord(allUncompeleteRecords_, record.get());
    isDataDirty_ = true;
}

// --- Sections -----------------------------------------------------------------------------------

bool JyChatView::sortOutRecords()
{
    if (sortedCount_ > allRecords_.size())
        isDataDirty_ = true;
    if (!isDataDirty_ && sortedCount_ == allRecords_.size())
        return true;
    const auto byTime = [](const JyChatRecordPtr& a, const JyChatRecordPtr& b) {
        return a->timeStamp() < b->timeStamp();
    };
    const auto added = allRecords_.begin() + qsizetype(sortedCount_);
    if (!isDataDirty_) {
        std::stable_sort(added, allRecords_.end(), byTime);
        if (sortedCount_ == 0 || (*added)->timeStamp() >= allRecords_[sortedCount_ - 1]->timeStamp()) {
            double previous = sortedCount_ == 0 ? 0 : allRecords_[sortedCount_ - 1]->timeStamp();
            for (auto it = added; it != allRecords_.end(); ++it) {
                const JyChatRecordPtr& record = *it;
                if (recordsInSections_.empty() || record->timeStamp() - previous > kSectionGap)
                    recordsInSections_.emplace_back();
                recordsInSections_.back().push_back(record);
                previous = record->timeStamp();
            }
            sortedCount_ = allRecords_.size();
            return true;
        }
    }
    std::stable_sort(allRecords_.begin(), allRecords_.end(), byTime);
    recordsInSections_.clear();
    double previous = 0;
    for (const JyChatRecordPtr& record : allRecords_) {
        if (recordsInSections_.empty() || record->timeStamp() - previous > kSectionGap)
            recordsInSections_.emplace_back();
        recordsInSections_.back().push_back(record);
        previous = record->timeStamp();
    }
    isDataDirty_ = false;
    sortedCount_ = allRecords_.size();
    return false;
}

void JyChatView::reloadData()
{
    newRecordsPending_.cancel();
    sortOutRecords();
    TableView::reloadData();
}

void JyChatView::reloadVisibleRows()
{
    // States changed, not the order: only the rows on screen are drawn again.
    reloadRowsAtIndexPaths(indexPathsForVisibleRows());
}

void JyChatView::showNewRecordsSoon()
{
    if (!newRecordsPending_.isPending())
        newRecordsPending_ = Clock::after(kFrameMs, this, [this] { showNewRecords(); });
}

bool JyChatView::isShowingLatest() const
{
    const qreal visible = viewBounds(this).height();
    const qreal y = contentOffset().y();
    if (std::abs(y + visible - contentSize().height() - contentInset().bottom) < 3)
        return true;
    // On the way there, as the list follows the newest rows (not dragged nor moved elsewhere since).
    return following_ && !isTracking() && !isDragging() && y >= std::min(followFrom_, followTo_) - 0.5 &&
           y <= std::max(followFrom_, followTo_) + 0.5;
}

void JyChatView::showNewRecords(bool followAnimated)
{
    newRecordsPending_.cancel();
    const bool follow = isShowingLatest();
    const bool hadRecords = sortedCount_ < allRecords_.size() || isDataDirty_;
    if (!sortOutRecords()) {
        TableView::reloadData();
    } else if (hadRecords) {
        // Rows only added after the last one: the cells on screen keep their rows, the heights are
        // the records' own, so only the new rows are laid out.
        beginUpdates();
        endUpdates();
    }
    if (!hadRecords || !follow)
        return;
    followFrom_ = contentOffset().y();
    showLatestCell(followAnimated);
    followTo_ = followAnimated
                    ? std::max(minimumContentOffset().y(), contentSize().height() - height() + contentInset().bottom)
                    : contentOffset().y();
    following_ = true;
}

JyChatRecordPtr JyChatView::recordAtIndexPath(const IndexPath& path) const
{
    if (path.section < 0 || path.section >= int(recordsInSections_.size()) || path.row < 1)
        return nullptr;
    const auto& section = recordsInSections_[path.section];
    return path.row - 1 < int(section.size()) ? section[path.row - 1] : nullptr;
}

QString JyChatView::timeTextOfSection(int section) const
{
    if (section < 0 || section >= int(recordsInSections_.size()) || recordsInSections_[section].empty())
        return {};
    return LuvoTools::formatYearDateHourMinute(recordsInSections_[section].front()->timeStamp());
}

int JyChatView::numberOfSectionsInTableView(TableView*)
{
    return int(recordsInSections_.size());
}

int JyChatView::tableViewNumberOfRowsInSection(TableView*, int section)
{
    return section < int(recordsInSections_.size()) ? int(recordsInSections_[section].size()) + 1 : 0;
}

TableViewCell* JyChatView::tableViewCellForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    const JyChatRecordPtr record = recordAtIndexPath(indexPath);
    const JyChatCellKind kind = record ? chatCellKindOf(*record) : JyChatCellKind::Time;
    const QString identifier = chatCellIdentifier(kind);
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
        const qreal h = record->contentSize().height();
        return someone ? std::max<qreal>(h + 45, 61) : std::max<qreal>(h + 33, 48);
    }
    case JyBaseChatRecord::Kind::Image: return record->contentSize().height() + (someone ? 27 : 14);
    case JyBaseChatRecord::Kind::Voice: {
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

// --- Members --------------------------------------------------------------------------------------

void JyChatView::padUserIdWithHeadIconAndNicknameAndGender(int userId, const QString& headIcon, const QString& nickname,
                                                           int gender)
{
    const QString icon = headIcon.isNull() ? QStringLiteral("") : headIcon;
    const QString name = nickname.isNull() ? QStringLiteral("") : nickname;
    bool shown = false;
    for (auto it = allUncompeleteRecords_.rbegin(); it != allUncompeleteRecords_.rend();) {
        const JyChatRecordPtr& record = *it;
        if (record->userId() != userId) {
            ++it;
            continue;
        }
        if (auto* system = dynamic_cast<JySystemRecord*>(record.get()))
            system->setStrContent(name);
        else if (auto* sender = dynamic_cast<JySenderDetails*>(record.get()))
            sender->padInfo({{"nickname", name}, {"headicon", icon}, {"gender", gender}});
        shown = shown || record->onCell();
        it = decltype(it)(allUncompeleteRecords_.erase(std::next(it).base()));
    }
    if (shown)
        reloadVisibleRows();
}

void JyChatView::userIDChangedNickNameTo(int userId, const QString& nickname)
{
    bool shown = false;
    for (const JyChatRecordPtr& record : allRecords_) {
        if (record->eStatus() != JyChatStatusSomeone || record->userId() != userId)
            continue;
        if (auto* sender = dynamic_cast<JySenderDetails*>(record.get()))
            sender->padInfo({{"nickname", nickname}});
        shown = shown || record->onCell();
    }
    if (shown)
        reloadVisibleRows();
}

// --- Scrolling ------------------------------------------------------------------------------------

void JyChatView::showLatestCell(bool animated)
{
    if (recordsInSections_.empty())
        return;
    const int section = int(recordsInSections_.size()) - 1;
    const int rows = numberOfRowsInSection(section);
    if (rows <= 0)
        return;
    const QRectF rect = rectForRowAtIndexPath({section, rows - 1});
    const qreal y = std::max(minimumContentOffset().y(), rect.bottom() - height() + contentInset().bottom);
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
    inset.top += shrink - shrink_;
    setContentInset(inset);
    shrink_ = shrink;
}

void JyChatView::scrollViewWillBeginDragging(ScrollView*)
{
    following_ = false;
    callOptional(cvdelegate(), [](JyChatViewDelagate& d) { d.dragingBegan(); });
}

void JyChatView::mouseReleaseEvent(QMouseEvent* event)
{
    TableView::mouseReleaseEvent(event);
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
    if (!moreRecords() || contentOffset().y() >= kMoreRecordsHeaderHeight)
        return;
    const double time = allRecords_.empty() ? nowSeconds() : allRecords_.front()->timeStamp();
    callOptional(cvdelegate(), [time](JyChatViewDelagate& d) { d.requestMoreRecords(time); });
}

// --- Send monitor -----------------------------------------------------------------------------------

void JyChatView::startMonitor(const JyChatRecordPtr& record)
{
    if (!record)
        return;
    if (!timerMonitor_)
        timerMonitor_ = LuvoTools::startTimerWithIntervalTargetActionUserInfoRepeats(1.0, this, &JyChatView::doMonitor,
                                                                                     QVariant(), true);
    record->setEStatus(JyChatStatusWaiting);
    allMySendXMPPRecords_.push_back(record);
}

void JyChatView::stopMonitor()
{
    if (timerMonitor_)
        timerMonitor_->invalidate();
    timerMonitor_.reset();
}

void JyChatView::doMonitor(ScheduledTimer&)
{
    bool shown = false;
    for (int i = int(allMySendXMPPRecords_.size()) - 1; i >= 0; --i) {
        const JyChatRecordPtr record = allMySendXMPPRecords_[i];
        int* count = record->monitorCounter();
        if (count && ++*count < kMonitorTicks)
            continue;
        record->setEStatus(JyChatStatusFailed);
        shown = shown || record->onCell();
        allMySendXMPPRecords_.erase(allMySendXMPPRecords_.begin() + i);
    }
    if (shown)
        reloadVisibleRows();
    if (allMySendXMPPRecords_.empty())
        stopMonitor();
}

bool JyChatView::onSendingFinishedTheRecordTheResult(const QString& msgId, const JyChatRecordPtr& record, double result)
{
    if (msgId.isNull()) {
        if (!record)
            return false;
        applyOutcome(record, result);
        return true;
    }
    for (int i = int(allMySendXMPPRecords_.size()) - 1; i >= 0; --i) {
        const JyChatRecordPtr found = allMySendXMPPRecords_[i];
        if (found->msgID() == msgId) {
            applyOutcome(found, result);
            allMySendXMPPRecords_.erase(allMySendXMPPRecords_.begin() + i);
            return true;
        }
    }
    // A record the monitor already failed comes back to life.
    for (const JyChatRecordPtr& found : allRecords_) {
        if (found->msgID() == msgId) {
            applyOutcome(found, result);
            return true;
        }
    }
    return false;
}

void JyChatView::applyOutcome(const JyChatRecordPtr& record, double result)
{
    if (result == 0) {
        record->setEStatus(JyChatStatusFailed);
        return;
    }
    record->setEStatus(JyChatStatusSent);
    record->setTimeStamp(result);
    isDataDirty_ = true;
    if (auto* image = dynamic_cast<JyMyImageRecord*>(record.get())) {
        image->originalImage.reset();
        image->percent = 1.0f;
    }
    if (auto* voice = dynamic_cast<JyMyVoiceRecord*>(record.get())) {
        if (!voice->strLocalUrl.isEmpty())
            QFile::remove(voice->strLocalUrl);
        voice->strLocalUrl.clear();
    }
}

// --- Voice ------------------------------------------------------------------------------------------

JyChatRecordPtr JyChatView::playingRecord() const
{
    return playing_;
}

bool JyChatView::startVoicePlaying(const std::shared_ptr<JyVoiceRecord>& record)
{
    record->eVoiceStatus = JyVoicePlaying;
    playing_ = record;
    audioMgr_->play(record->strLocalUrl);
    // The end of playing is this timer's, not the player's.
    timerStopVoice_ = LuvoTools::startTimerWithIntervalTargetActionUserInfoRepeats(
        record->duration, this, &JyChatView::onVoiceTimeOver, QVariant(), false);
    NotificationCenter::defaultCenter().addObserver(this, kApplicationResignActive,
                                                    [this](const Notification&) { stopVoiceAndReload(); });
    return record->onCell();
}

bool JyChatView::stopAllVoiceExcept(const JyChatRecordPtr& except)
{
    if (!playing_ || playing_ == except)
        return false;
    const std::shared_ptr<JyVoiceRecord> stopped = std::move(playing_);
    playing_.reset();
    stopped->eVoiceStatus = JyVoiceReady;
    if (timerStopVoice_)
        timerStopVoice_->invalidate();
    timerStopVoice_.reset();
    audioMgr_->stop();
    NotificationCenter::defaultCenter().removeObserver(this, kApplicationResignActive);
    return stopped->onCell();
}

void JyChatView::onVoiceTimeOver(ScheduledTimer&)
{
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
    bool reload = stopAllVoiceExcept(voice);
    switch (voice->eVoiceStatus) {
    case JyVoiceReady: reload = startVoicePlaying(voice) || reload; break;
    case JyVoiceFetching:
    case JyVoicePlaying: reload = stopAllVoiceExcept(nullptr) || reload; break;
    default:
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
    LuvoVoiceFetcher::fetchVoice(record->strRemoteUrl, this, [this, record](const QString& path) {
        if (path.isNull()) {
            // Nothing to play: the next tap tries again.
            record->eVoiceStatus = JyVoiceNotFetched;
            if (record->onCell())
                reloadVisibleRows();
            return;
        }
        record->strLocalUrl = path;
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
