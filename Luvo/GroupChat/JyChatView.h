// The message list of a group's chat screen: a table that draws the chat rows it is handed
// (JyChatRows: the records in their time sections, a time row on top of each), picks a cell and a
// height for each row, shows live rows once a frame, plays one voice at a time (fetching it
// first), and asks for older messages when pulled at its top. The screen hands it the rows its
// data source holds; a table made alone holds rows of its own. The adders and the send monitor's
// calls here reach those rows. Main thread.
//
//   auto* chat = new JyChatView(frame, root);
//   chat->setCvdelegate(this);
//   chat->setRows(source->sharedRows());
//   chat->reloadData();
#pragma once

#include "Luvo/CommonTools/ScheduledTimer.h"
#include "Luvo/GroupChat/JyChatCell.h"
#include "Luvo/GroupChat/JyChatRows.h"
#include "Luvo/GroupChat/JyGifRecord.h"
#include "Luvo/GroupChat/JyImageRecord.h"
#include "Luvo/GroupChat/JySystemRecord.h"
#include "Luvo/GroupChat/JyTextRecord.h"
#include "Luvo/GroupChat/JyVoiceRecord.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupObject.h"

#include "platform/clock.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/rich_text_label.h"
#include "platform/uikit/table_view.h"

#include <memory>
#include <vector>

class LuvoAudioManager;

class JyChatViewDelagate : public Protocol {
public:
    // Load the page of messages older than `time` (seconds since 1970).
    virtual void requestMoreRecords(double time) { notImplemented(); }
    // The user started to drag or touched the list.
    virtual void dragingBegan() { notImplemented(); }
    // The user asked to resend a failed own record; the screen removes it (removeRecord) once
    // the user confirms, and adds a new one.
    virtual void tryAgain(const JyChatRecordPtr& record) { notImplemented(); }
    virtual void onTextRecordDoubleTaped(const std::shared_ptr<JyTextRecord>& record) { notImplemented(); }
    virtual void onImageRecordTapped(const std::shared_ptr<JyImageRecord>& record) { notImplemented(); }
    // A portrait was tapped: the screen opens the card of `userId`.
    virtual void onPortraitTapped(int userId) { notImplemented(); }
};

class JyChatView : public TableView, public TableViewDataSource, public TableViewDelegate, public JyChatCellDelegate {
    Q_OBJECT
public:
    static constexpr qreal kMoreRecordsHeaderHeight = 38;
    static constexpr int kMonitorTicks = JyChatRows::kMonitorTicks;
    static constexpr double kSectionGap = JyChatRows::kSectionGap;

    explicit JyChatView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~JyChatView() override;

    // --- The rows drawn ---------------------------------------------------------------------------
    JyChatRows& rows() const { return *rows_; }
    // Draws `rows` from now on (the rows are placed again on the next reload).
    void setRows(std::shared_ptr<JyChatRows> rows);

    // --- Adding records: into the rows (none reloads; the caller calls reloadData) ----------------
    std::shared_ptr<JySomeoneTextRecord> addSomeoneTextAndTimeAndUserID(const QString& text, double time, int userId)
    {
        return rows_->addSomeoneTextAndTimeAndUserID(text, time, userId);
    }
    std::shared_ptr<JySomeoneImageRecord>
    addSomeoneImageUrlAndThumbUrlAndThumbSizeAndTimeAndUserID(const QString& imageUrl, const QString& thumbUrl,
                                                              const QSizeF& thumbSize, double time, int userId)
    {
        return rows_->addSomeoneImageUrlAndThumbUrlAndThumbSizeAndTimeAndUserID(imageUrl, thumbUrl, thumbSize, time,
                                                                                userId);
    }
    std::shared_ptr<JySomeoneVoiceRecord>
    addSomeoneVoiceAndDruationAndTimeAndUserIDAndMsgObj(const QString& remoteUrl, double duration, double time,
                                                        int userId, const LuvoXMPPMessageObjectPtr& msgObj)
    {
        return rows_->addSomeoneVoiceAndDruationAndTimeAndUserIDAndMsgObj(remoteUrl, duration, time, userId, msgObj);
    }
    std::shared_ptr<JySystemRecord> addSystemMessageAndTimeAndUserId(const LuvoXMPPMessageObjectPtr& msgObj,
                                                                     double time, int userId)
    {
        return rows_->addSystemMessageAndTimeAndUserId(msgObj, time, userId);
    }
    std::shared_ptr<JyGifRecord>
    addGifAndFacePackIdAndGifUrlAndSizeUserIdAndTimeAndIsMine(const QString& gifName, int facePackId,
                                                              const QString& gifUrl, const QSizeF& size, int userId,
                                                              double time, bool isMine)
    {
        return rows_->addGifAndFacePackIdAndGifUrlAndSizeUserIdAndTimeAndIsMine(gifName, facePackId, gifUrl, size,
                                                                                userId, time, isMine);
    }
    std::shared_ptr<JyMyTextRecord> addMyTextAndTimeAndSendingAnimation(const QString& text, double time, bool sending)
    {
        return rows_->addMyTextAndTimeAndSendingAnimation(text, time, sending);
    }
    std::shared_ptr<JyMyImageRecord> addMyImageUrlAndThumbUrlAndThumbnailAndThumbSizeAndTimeAndSendingAnimation(
        const QString& imageUrl, const QString& thumbUrl, const ImagePtr& thumbnail, const QSizeF& thumbSize,
        double time, bool sending)
    {
        return rows_->addMyImageUrlAndThumbUrlAndThumbnailAndThumbSizeAndTimeAndSendingAnimation(
            imageUrl, thumbUrl, thumbnail, thumbSize, time, sending);
    }
    std::shared_ptr<JyMyVoiceRecord>
    addMyVoiceAndRemoteUrlWithDurationAndTimeAndSendingAnimation(const QString& localUrl, const QString& remoteUrl,
                                                                 double duration, double time, bool sending)
    {
        return rows_->addMyVoiceAndRemoteUrlWithDurationAndTimeAndSendingAnimation(localUrl, remoteUrl, duration, time,
                                                                                   sending);
    }
    JyChatRecordPtr addMessageObject(const LuvoXMPPMessageObjectPtr& message, int groupId)
    {
        return rows_->addMessageObject(message, groupId);
    }
    void padMemberInGroup(const LuvoXMPPMemberObj& member, int groupId) { rows_->padMemberInGroup(member, groupId); }
    void removeRecord(const JyChatRecordPtr& record) { rows_->removeRecord(record); }

    // Sorts when records were added, then reloads every row.
    void reloadData() override;
    // Live records: the rows added since the last pass go into the table on the next frame, all
    // that came meanwhile together, and the list follows them when it showed its newest row.
    // Records that come after every row are appended (only their rows laid out, the cells on
    // screen kept, the heights of the others remembered); any other change sorts and reloads.
    void showNewRecordsSoon();
    // Does now what showNewRecordsSoon would on the next frame.
    void showNewRecords(bool followAnimated = true);
    bool newRecordsPending() const { return newRecordsPending_.isPending(); }
    // The newest row is in view (at the bottom, within 3 points), or the list is on its way there
    // following the newest rows.
    bool isShowingLatest() const;
    // Text layouts made for row heights since the table was made (each text is measured once).
    int textMeasureCount() const { return textMeasures_; }
    static constexpr qint64 kFrameMs = 16;

    // --- Members ---------------------------------------------------------------------------------
    void padUserIdWithHeadIconAndNicknameAndGender(int userId, const QString& headIcon, const QString& nickname,
                                                   int gender)
    {
        rows_->padUserIdWithHeadIconAndNicknameAndGender(userId, headIcon, nickname, gender);
    }
    void userIDChangedNickNameTo(int userId, const QString& nickname)
    {
        rows_->userIDChangedNickNameTo(userId, nickname);
    }

    // --- Scrolling -------------------------------------------------------------------------------
    void showLatestCell(bool animated);
    void increaseOffset(qreal offset);
    bool moreRecords() const { return tableHeaderView() != nullptr; }
    void setMoreRecords(bool more);
    qreal shrink() const { return shrink_; }
    void setShrink(qreal shrink);

    // --- Sending: the rows' send monitor ---------------------------------------------------------------
    void startMonitor(const JyChatRecordPtr& record) { rows_->startMonitor(record); }
    void stopMonitor() { rows_->stopMonitor(); }
    // True when a record took the outcome (the caller reloads).
    bool onSendingFinishedTheRecordTheResult(const QString& msgId, const JyChatRecordPtr& record, double result)
    {
        return rows_->onSendingFinishedTheRecordTheResult(msgId, record, result);
    }

    // --- Voice -------------------------------------------------------------------------------------
    // Stops the voice that plays unless it is `except`; true when the stopped record is on a cell.
    bool stopAllVoiceExcept(const JyChatRecordPtr& except);
    bool isRecording() const { return isRecording_; }
    void setIsRecording(bool recording) { isRecording_ = recording; }

    JyChatViewDelagate* cvdelegate() const { return cvdelegate_.get(); }
    void setCvdelegate(JyChatViewDelagate* delegate) { cvdelegate_ = delegate; }
    const std::vector<std::shared_ptr<JyImageRecord>>& imageRecords() const { return rows_->imageRecords(); }

    // --- Actions of the cells ----------------------------------------------------------------------
    void resendRecord(const JyChatRecordPtr& record);
    void onPlayVoice(const JyChatRecordPtr& record);

    // What the rows hold (tests, the screen's paging).
    const std::vector<JyChatRecordPtr>& allRecords() const { return rows_->allRecords(); }
    const std::vector<std::vector<JyChatRecordPtr>>& recordsInSections() const { return rows_->recordsInSections(); }
    const std::vector<JyChatRecordPtr>& allMySendXMPPRecords() const { return rows_->allMySendXMPPRecords(); }
    const std::vector<ImagePtr>& defaultHeadIcons() const { return defaultHeadIcons_; }
    bool isMonitoring() const { return rows_->isMonitoring(); }
    JyChatRecordPtr playingRecord() const;
    // The record a row shows; nullptr for a time row.
    JyChatRecordPtr recordAtIndexPath(const IndexPath& path) const
    {
        return rows_->recordAtIndexPath(path.section, path.row);
    }
    // The time row's text of a section.
    QString timeTextOfSection(int section) const { return rows_->timeTextOfSection(section); }

    // Sizes (points). A picture's thumbnail fits in kThumbSide x kThumbSide.
    static constexpr qreal kThumbSide = JyChatRows::kThumbSide;
    static QSizeF thumbSizeFor(const QSizeF& original) { return JyChatRows::thumbSizeFor(original); }
    static qreal widthForDuration(double duration);
    QSizeF estimateCellSize(const QString& markup);
    // The pictures the chat's labels may draw: the classic emoticons of the package.
    static ImagePtr emoticonPicture(const QString& src);

    // --- Table -------------------------------------------------------------------------------------
    int numberOfSectionsInTableView(TableView* tableView) override;
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                   const IndexPath& indexPath) override;
    void tableViewDidEndDisplayingCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                        const IndexPath& indexPath) override;
    void scrollViewWillBeginDragging(ScrollView* scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(ScrollView* scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(ScrollView* scrollView) override;

    // --- Cells -------------------------------------------------------------------------------------
    void onMyTextChatCellDoubleTaped(JyChatCell* cell) override;
    void onSomeoneTextChatCellDoubleTaped(JyChatCell* cell) override;
    void onMyImageChatCellTapped(JyChatCell* cell) override;
    void onSomeoneImageChatCellTapped(JyChatCell* cell) override;
    void onChatCellPortraitTapped(int userId) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void reloadVisibleRows();
    bool startVoicePlaying(const std::shared_ptr<JyVoiceRecord>& record);
    // The shared player's word on the sound: its beginning and each tick that finds it further on
    // time the voice's end from where it stands; its end (played whole, not playable, or the
    // player taken by another) ends the voice.
    void onAudioStatus(const QVariantMap& info);
    void armVoiceEnd(double seconds);
    void guardVoiceFrom(double position);
    bool endVoice();
    void onVoiceTimeOver(ScheduledTimer& timer);
    void stopVoiceAndReload();
    void fetchVoice(const std::shared_ptr<JyVoiceRecord>& record);
    void scrollStopped();

    std::shared_ptr<JyChatRows> rows_;
    RichTextLabel* rclbl_;
    std::vector<ImagePtr> defaultHeadIcons_;
    int textMeasures_ = 0;
    TaskHandle newRecordsPending_;
    // The list's last move to its newest row, from and to (offsets), until the user drags it.
    bool following_ = false;
    qreal followFrom_ = 0;
    qreal followTo_ = 0;
    std::unique_ptr<ScheduledTimer> timerStopVoice_;
    std::shared_ptr<JyVoiceRecord> playing_;
    bool voiceBegan_ = false;  // the playing voice's sound has begun
    double voiceLength_ = 0;   // its length, seconds, once begun
    double guardPosition_ = 0; // where its sound stood when the guard was last set
    LuvoAudioManager* audioMgr_;
    bool isRecording_ = false;
    WeakDelegate<JyChatViewDelagate> cvdelegate_;
    qreal shrink_ = 0;
};
