/*
 * Keeps a group's chat records in one flat list and derives the time-ordered sections from it. The
 * add methods append to that list and to the side lists a record belongs in; sortOutRecords places
 * the new records later, so the sections lag behind until it runs. Member details that arrive
 * afterwards are written into the records already held. A sent record passes through startMonitor,
 * and then either onSendingFinishedTheRecordTheResult settles it or the timer marks it failed.
 * Detail updates and monitor failures emit statesChanged when a touched record is on a cell, while
 * a send's outcome is reported by the return value.
 */
#include "Luvo/GroupChat/JyChatRows.h"

#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"

#include <QFile>

#include <algorithm>

namespace {

double nowSeconds()
{
    return double(Clock::now()) / 1000.0;
}

// Compares addresses, so one helper serves both the lists of base records and the list of image
// records.
template <class T>
void eraseRecord(std::vector<T>& list, const JyBaseChatRecord* record)
{
    std::erase_if(list, [record](const T& r) { return r.get() == record; });
}

} // namespace

JyChatRows::~JyChatRows()
{
    // The timer calls doMonitor on this object, so it has to be invalidated before the object
    // goes.
    stopMonitor();
}

// --- Adding -------------------------------------------------------------------------------------

double JyChatRows::ownTime(double time) const
{
    if (time != 0)
        return time;
    // With the last record at 500 the new one gets 501, even if the clock says 499. It so lands
    // behind that record, and sortOutRecords can append it without sorting everything again when
    // the list is in order.
    return allRecords_.empty() ? nowSeconds() : allRecords_.back()->timeStamp() + 1;
}

std::shared_ptr<JySomeoneTextRecord> JyChatRows::addSomeoneTextAndTimeAndUserID(const QString& text, double time,
                                                                                int userId)
{
    // Null is refused, but an empty text still makes a row. addMessageObject passes the nullptr on
    // to its caller.
    if (text.isNull()) {
        LUVO_LOG(QStringLiteral("addSomeoneText里面 strTextNetwork 为 nil"));
        return nullptr;
    }
    auto record = std::make_shared<JySomeoneTextRecord>(time, userId, text);
    allRecords_.push_back(record);
    // The record stays listed here until this user's details arrive or it is removed.
    allUncompeleteRecords_.push_back(record);
    return record;
}

std::shared_ptr<JySomeoneImageRecord>
JyChatRows::addSomeoneImageUrlAndThumbUrlAndThumbSizeAndTimeAndUserID(const QString& imageUrl, const QString& thumbUrl,
                                                                      const QSizeF& thumbSize, double time, int userId)
{
    auto record = std::make_shared<JySomeoneImageRecord>(time, userId, imageUrl, thumbUrl);
    record->setContentSize(thumbSize);
    allRecords_.push_back(record);
    allUncompeleteRecords_.push_back(record);
    // Holds the pictures of both sides in the order they were added; sortOutRecords does not
    // reorder this list.
    imageRecords_.push_back(record);
    return record;
}

std::shared_ptr<JySomeoneVoiceRecord>
JyChatRows::addSomeoneVoiceAndDruationAndTimeAndUserIDAndMsgObj(const QString& remoteUrl, double duration, double time,
                                                                int userId, const LuvoXMPPMessageObjectPtr& msgObj)
{
    auto record = std::make_shared<JySomeoneVoiceRecord>(time, userId, remoteUrl, duration, msgObj);
    allRecords_.push_back(record);
    allUncompeleteRecords_.push_back(record);
    return record;
}

std::shared_ptr<JySystemRecord> JyChatRows::addSystemMessageAndTimeAndUserId(const LuvoXMPPMessageObjectPtr& msgObj,
                                                                             double time, int userId)
{
    auto record = std::make_shared<JySystemRecord>(time, userId, msgObj);
    record->setStrContent(QString());
    allRecords_.push_back(record);
    allUncompeleteRecords_.push_back(record);
    return record;
}

std::shared_ptr<JyGifRecord>
JyChatRows::addGifAndFacePackIdAndGifUrlAndSizeUserIdAndTimeAndIsMine(const QString& gifName, int facePackId,
                                                                      const QString& gifUrl, const QSizeF& size,
                                                                      int userId, double time, bool isMine)
{
    auto record = std::make_shared<JyGifRecord>(ownTime(time), userId, facePackId, gifName, gifUrl, size, isMine);
    allRecords_.push_back(record);
    // The user's own GIF waits for no member details, so it stays out of the incomplete list.
    if (!isMine)
        allUncompeleteRecords_.push_back(record);
    return record;
}

std::shared_ptr<JyMyTextRecord> JyChatRows::addMyTextAndTimeAndSendingAnimation(const QString& text, double time,
                                                                                bool sending)
{
    auto record = std::make_shared<JyMyTextRecord>(ownTime(time), text);
    if (sending)
        record->setEStatus(JyChatStatusSending);
    allRecords_.push_back(record);
    return record;
}

std::shared_ptr<JyMyImageRecord> JyChatRows::addMyImageUrlAndThumbUrlAndThumbnailAndThumbSizeAndTimeAndSendingAnimation(
    const QString& imageUrl, const QString& thumbUrl, const ImagePtr& thumbnail, const QSizeF& thumbSize, double time,
    bool sending)
{
    auto record = std::make_shared<JyMyImageRecord>(ownTime(time), imageUrl, thumbUrl, thumbnail, thumbSize);
    if (sending)
        record->setEStatus(JyChatStatusUploading);
    allRecords_.push_back(record);
    imageRecords_.push_back(record);
    return record;
}

std::shared_ptr<JyMyVoiceRecord> JyChatRows::addMyVoiceAndRemoteUrlWithDurationAndTimeAndSendingAnimation(
    const QString& localUrl, const QString& remoteUrl, double duration, double time, bool sending)
{
    auto record = std::make_shared<JyMyVoiceRecord>(ownTime(time), localUrl, remoteUrl, duration);
    if (sending)
        record->setEStatus(JyChatStatusUploading);
    allRecords_.push_back(record);
    return record;
}

QSizeF JyChatRows::thumbSizeFor(const QSizeF& original)
{
    // A side of zero or less gives no usable ratio, so the full square is taken.
    if (original.width() <= 0 || original.height() <= 0)
        return QSizeF(kThumbSide, kThumbSide);
    // Scales into the square, undoes any enlargement, then lifts each side to at least 20. 1200 x
    // 600 gives 120 x 60, and 50 x 40 stays as it is. 1200 x 60 gives 120 x 6 and then 120 x 20,
    // which no longer has the picture's ratio.
    return original.scaled(QSizeF(kThumbSide, kThumbSide), Qt::KeepAspectRatio)
        .boundedTo(original)
        .expandedTo(QSizeF(20, 20));
}

JyChatRecordPtr JyChatRows::addMessageObject(const LuvoXMPPMessageObjectPtr& message, int groupId)
{
    if (!message)
        return nullptr;
    const double time = message->timestamp / 1000;
    const int user = message->userId;
    const bool mine = user == JyBaseChatRecord::currentUserId();
    JyChatRecordPtr record;
    // The add methods called here store the record themselves, so a type without a case has to
    // return before anything is stored.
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
    // A system notice needs the member even when that is the current user, since its text is the
    // member's name. This comes after the add because the padding searches the lists for the
    // user's records.
    if (!mine || message->msgType() == 10) {
        LuvoXMPPManager* service = LuvoXMPPManager::sharedInstance();
        // A cached member without hasNicknames counts as unknown and is asked for again.
        if (const LuvoXMPPMemberObjPtr known = service->information().cachedMember(user); known && known->hasNicknames)
            padMemberInGroup(*known, groupId);
        else
            service->information().fetchMemberDetailInfo(user);
    }
    return record;
}

void JyChatRows::removeRecord(const JyChatRecordPtr& record)
{
    if (!record)
        return;
    // The sections still hold the record until the next sortOutRecords. The dirty flag forces that
    // pass to rebuild them, even if a record added meanwhile brings the count back to
    // sortedCount_.
    eraseRecord(allRecords_, record.get());
    eraseRecord(allMySendXMPPRecords_, record.get());
    eraseRecord(imageRecords_, record.get());
    eraseRecord(allUncompeleteRecords_, record.get());
    isDataDirty_ = true;
}

// --- Sections -----------------------------------------------------------------------------------

bool JyChatRows::sortOutRecords()
{
    // Fewer records than were placed means some were taken out, so the count no longer marks where
    // the new ones begin.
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
        // At least one new record exists here. Appending is enough if the earliest of them is not
        // older than the last placed one: after placed times 100 and 200, new ones at 200 and 260
        // are appended, while one at 150 belongs between placed rows and leads to the full sort
        // below.
        if (sortedCount_ == 0 || (*added)->timeStamp() >= allRecords_[sortedCount_ - 1]->timeStamp()) {
            double previous = sortedCount_ == 0 ? 0 : allRecords_[sortedCount_ - 1]->timeStamp();
            for (auto it = added; it != allRecords_.end(); ++it) {
                const JyChatRecordPtr& record = *it;
                // The gap is measured from the previous record, not from the section's first: 100,
                // 220 and 340 share a section, since 120 is not over the limit, and 461 opens a
                // new one.
                if (recordsInSections_.empty() || record->timeStamp() - previous > kSectionGap)
                    recordsInSections_.emplace_back();
                recordsInSections_.back().push_back(record);
                previous = record->timeStamp();
            }
            sortedCount_ = allRecords_.size();
            return true;
        }
    }
    // The sort is stable, so records of equal time keep their order in the list. Index paths from
    // before this pass may now mean other rows, which the false result tells the caller.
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

JyChatRecordPtr JyChatRows::recordAtIndexPath(int section, int row) const
{
    if (section < 0 || section >= int(recordsInSections_.size()) || row < 1)
        return nullptr;
    const auto& records = recordsInSections_[section];
    return row - 1 < int(records.size()) ? records[row - 1] : nullptr;
}

QString JyChatRows::timeTextOfSection(int section) const
{
    if (section < 0 || section >= int(recordsInSections_.size()) || recordsInSections_[section].empty())
        return {};
    return LuvoTools::formatYearDateHourMinute(recordsInSections_[section].front()->timeStamp());
}

// --- Members --------------------------------------------------------------------------------------

void JyChatRows::padUserIdWithHeadIconAndNicknameAndGender(int userId, const QString& headIcon, const QString& nickname,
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
        shown = shown || record->onCell();
        // The base of the following reverse iterator points at the current element. Rebuilding the
        // iterator from what erase returns resumes at the element before it, so the backward walk
        // skips none.
        it = decltype(it)(allUncompeleteRecords_.erase(std::next(it).base()));
    }
    // The member's rows show the newest details learnt of them: a member who changed their name
    // or picture shows the new ones on their older rows too. System notices keep the text they
    // were given.
    for (const JyChatRecordPtr& record : allRecords_) {
        if (record->userId() != userId || record->eStatus() != JyChatStatusSomeone)
            continue;
        // Rows whose details are unchanged are passed over and cause no redraw. A gender other
        // than 1 is compared as 0, so a reported 2 matches a stored 0.
        auto* sender = dynamic_cast<JySenderDetails*>(record.get());
        if (!sender || (sender->strNickname() == name && sender->strHeadIcon() == icon &&
                        sender->gender() == (gender == 1 ? 1 : 0)))
            continue;
        sender->padInfo({{"nickname", name}, {"headicon", icon}, {"gender", gender}});
        shown = shown || record->onCell();
    }
    if (shown)
        emit statesChanged();
}

void JyChatRows::padMemberInGroup(const LuvoXMPPMemberObj& member, int groupId)
{
    // The nicknames are keyed by the group id as decimal text. A missing entry and an empty one
    // both lead to the profile's nickname.
    const QString inGroup = member.nicknames.value(QString::number(groupId)).toString();
    padUserIdWithHeadIconAndNicknameAndGender(member.userid, member.pp_128,
                                              inGroup.isEmpty() ? member.nickname : inGroup, member.gender);
}

void JyChatRows::userIDChangedNickNameTo(int userId, const QString& nickname)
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
        emit statesChanged();
}

// --- Send monitor -----------------------------------------------------------------------------------

void JyChatRows::startMonitor(const JyChatRecordPtr& record)
{
    if (!record)
        return;
    if (!timerMonitor_)
        timerMonitor_ = LuvoTools::startTimerWithIntervalTargetActionUserInfoRepeats(1.0, this, &JyChatRows::doMonitor,
                                                                                     QVariant(), true);
    // The record joins the list whatever its id is. The outcome is matched by the id the record
    // has at that later time.
    record->setEStatus(JyChatStatusWaiting);
    allMySendXMPPRecords_.push_back(record);
}

void JyChatRows::stopMonitor()
{
    if (timerMonitor_)
        timerMonitor_->invalidate();
    timerMonitor_.reset();
}

void JyChatRows::doMonitor(ScheduledTimer&)
{
    bool shown = false;
    // Going from the back, an erase does not move the entries still to be visited. The copied
    // pointer keeps the record alive once its entry is gone.
    for (int i = int(allMySendXMPPRecords_.size()) - 1; i >= 0; --i) {
        const JyChatRecordPtr record = allMySendXMPPRecords_[i];
        int* count = record->monitorCounter();
        // A counter starting at 0 reaches the limit on its 16th tick, about 16 s after the timer
        // began. A record without a counter fails on its first tick.
        if (count && ++*count < kMonitorTicks)
            continue;
        record->setEStatus(JyChatStatusFailed);
        shown = shown || record->onCell();
        allMySendXMPPRecords_.erase(allMySendXMPPRecords_.begin() + i);
    }
    if (shown)
        emit statesChanged();
    // The tick that leaves or finds the list empty ends the timer, also when the last record was
    // settled between two ticks.
    if (allMySendXMPPRecords_.empty())
        stopMonitor();
}

bool JyChatRows::onSendingFinishedTheRecordTheResult(const QString& msgId, const JyChatRecordPtr& record, double result)
{
    // Without an id there is nothing to search by, so the given record takes the outcome. With an
    // id the record argument is ignored.
    if (msgId.isNull()) {
        if (!record)
            return false;
        applyOutcome(record, result);
        return true;
    }
    // The waiting records are searched first, from the newest back, and settling one also ends its
    // monitoring.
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

void JyChatRows::applyOutcome(const JyChatRecordPtr& record, double result)
{
    // A failure changes the status alone: the time, the original picture and the local voice file
    // stay as they were.
    if (result == 0) {
        record->setEStatus(JyChatStatusFailed);
        return;
    }
    record->setEStatus(JyChatStatusSent);
    // The server's time replaces the local one, so the record may belong elsewhere, and the dirty
    // flag makes the next pass sort everything.
    record->setTimeStamp(result);
    isDataDirty_ = true;
    if (auto* image = dynamic_cast<JyMyImageRecord*>(record.get())) {
        image->originalImage.reset();
        image->percent = 1.0f;
    }
    if (auto* voice = dynamic_cast<JyMyVoiceRecord*>(record.get())) {
        // The file is deleted and its path cleared together, so the record does not point at a
        // file that is gone.
        if (!voice->strLocalUrl.isEmpty())
            QFile::remove(voice->strLocalUrl);
        voice->strLocalUrl.clear();
    }
}
