// The rows of a group's chat, without widgets: every chat record of the group, sorted by time into
// sections (a time row on top of each; a gap of more than 120 s opens a new one), the records still
// waiting for their sender's details, and the send monitor that watches the user's own messages
// until the group server echoes them. The chat screen's data source builds and holds them; the
// message table (JyChatView) draws them and hears of their changes. Main thread.
//
//   auto rows = std::make_shared<JyChatRows>();
//   auto record = rows->addMyTextAndTimeAndSendingAnimation(wire, 0, true);
//   record->setMsgID(manager->messages().sendTextMessageToGroup(wire, groupId));
//   rows->startMonitor(record);
#pragma once

#include "Luvo/CommonTools/ScheduledTimer.h"
#include "Luvo/GroupChat/JyGifRecord.h"
#include "Luvo/GroupChat/JyImageRecord.h"
#include "Luvo/GroupChat/JySystemRecord.h"
#include "Luvo/GroupChat/JyTextRecord.h"
#include "Luvo/GroupChat/JyVoiceRecord.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupObject.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPMessageObject.h"

#include <QObject>

#include <memory>
#include <vector>

class JyChatRows : public QObject {
    Q_OBJECT
public:
    static constexpr int kMonitorTicks = 16;
    static constexpr double kSectionGap = 120;
    // A picture's thumbnail fits in kThumbSide x kThumbSide.
    static constexpr qreal kThumbSide = 120;

    JyChatRows() = default;
    ~JyChatRows() override;

    // --- Adding records (placed in their sections by the next sortOutRecords) ---------------------
    // Own records and GIFs take a time of exactly 0 as the last record's time plus 1 s (now when
    // there is none).
    std::shared_ptr<JySomeoneTextRecord> addSomeoneTextAndTimeAndUserID(const QString& text, double time, int userId);
    std::shared_ptr<JySomeoneImageRecord>
    addSomeoneImageUrlAndThumbUrlAndThumbSizeAndTimeAndUserID(const QString& imageUrl, const QString& thumbUrl,
                                                              const QSizeF& thumbSize, double time, int userId);
    std::shared_ptr<JySomeoneVoiceRecord>
    addSomeoneVoiceAndDruationAndTimeAndUserIDAndMsgObj(const QString& remoteUrl, double duration, double time,
                                                        int userId, const LuvoXMPPMessageObjectPtr& msgObj);
    std::shared_ptr<JySystemRecord> addSystemMessageAndTimeAndUserId(const LuvoXMPPMessageObjectPtr& msgObj,
                                                                     double time, int userId);
    std::shared_ptr<JyGifRecord>
    addGifAndFacePackIdAndGifUrlAndSizeUserIdAndTimeAndIsMine(const QString& gifName, int facePackId,
                                                              const QString& gifUrl, const QSizeF& size, int userId,
                                                              double time, bool isMine);
    std::shared_ptr<JyMyTextRecord> addMyTextAndTimeAndSendingAnimation(const QString& text, double time, bool sending);
    std::shared_ptr<JyMyImageRecord> addMyImageUrlAndThumbUrlAndThumbnailAndThumbSizeAndTimeAndSendingAnimation(
        const QString& imageUrl, const QString& thumbUrl, const ImagePtr& thumbnail, const QSizeF& thumbSize,
        double time, bool sending);
    std::shared_ptr<JyMyVoiceRecord>
    addMyVoiceAndRemoteUrlWithDurationAndTimeAndSendingAnimation(const QString& localUrl, const QString& remoteUrl,
                                                                 double duration, double time, bool sending);
    // A stored message of the group as its record (the store's milliseconds made seconds; own
    // messages by the current user's id), with its message id; nullptr for a kind no row shows.
    // Another member's details are filled at once when the group service has them in memory,
    // else asked of it (they come back through padMemberInGroup).
    JyChatRecordPtr addMessageObject(const LuvoXMPPMessageObjectPtr& message, int groupId);
    // Takes a record out (a failed one the user resends).
    void removeRecord(const JyChatRecordPtr& record);
    static QSizeF thumbSizeFor(const QSizeF& original);

    // --- Sections --------------------------------------------------------------------------------
    // Sorts the records into sections. Records added after the last pass that come after every
    // row are appended instead (true); false when everything was sorted again.
    bool sortOutRecords();
    // Records wait to be placed, or everything is to be sorted again.
    bool hasUnplacedRecords() const { return isDataDirty_ || sortedCount_ < allRecords_.size(); }
    // The record a row shows (row 0 of a section is its time row: nullptr).
    JyChatRecordPtr recordAtIndexPath(int section, int row) const;
    // The time row's text of a section.
    QString timeTextOfSection(int section) const;

    // --- Members ---------------------------------------------------------------------------------
    void padUserIdWithHeadIconAndNicknameAndGender(int userId, const QString& headIcon, const QString& nickname,
                                                   int gender);
    // A member's details as the group service reports them: the nickname set in `groupId` when
    // there is one, else the profile's.
    void padMemberInGroup(const LuvoXMPPMemberObj& member, int groupId);
    void userIDChangedNickNameTo(int userId, const QString& nickname);

    // --- Sending -----------------------------------------------------------------------------------
    void startMonitor(const JyChatRecordPtr& record);
    void stopMonitor();
    bool isMonitoring() const { return timerMonitor_ != nullptr; }
    // The outcome of a send: `result` is the server's time in seconds, 0 for a failure. By message
    // id when given, else for `record`. True when a record took it (the rows are to be drawn again).
    bool onSendingFinishedTheRecordTheResult(const QString& msgId, const JyChatRecordPtr& record, double result);

    const std::vector<JyChatRecordPtr>& allRecords() const { return allRecords_; }
    const std::vector<std::vector<JyChatRecordPtr>>& recordsInSections() const { return recordsInSections_; }
    const std::vector<JyChatRecordPtr>& allMySendXMPPRecords() const { return allMySendXMPPRecords_; }
    const std::vector<std::shared_ptr<JyImageRecord>>& imageRecords() const { return imageRecords_; }

signals:
    // Records shown on cells changed their state or details: the rows on screen are drawn again.
    void statesChanged();
    // Live records were added (or confirmed): they show on the next frame, together.
    void recordsArrived();
    // Records changed their place or state: every row is placed and drawn again.
    void recordsChanged();

private:
    double ownTime(double time) const;
    void doMonitor(ScheduledTimer& timer);
    void applyOutcome(const JyChatRecordPtr& record, double result);

    std::vector<JyChatRecordPtr> allRecords_;
    std::vector<JyChatRecordPtr> allUncompeleteRecords_;
    std::vector<JyChatRecordPtr> allMySendXMPPRecords_;
    std::vector<std::vector<JyChatRecordPtr>> recordsInSections_;
    std::vector<std::shared_ptr<JyImageRecord>> imageRecords_;
    bool isDataDirty_ = false; // sort everything again
    size_t sortedCount_ = 0;   // records placed in sections by the last pass
    std::unique_ptr<ScheduledTimer> timerMonitor_;
};
