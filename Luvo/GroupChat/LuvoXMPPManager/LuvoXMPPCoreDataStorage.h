// The group chat store: the group messages, unread counts and join applications of every account
// that used the device, and the cached member profiles with the members' group nicknames, in one database file of the sandbox. Every query names the account. The
// work runs on the store's own queue; completions come back on the main queue. It asks its delegate
// (the manager) for the unread counts the server announced when a group was entered.
//
// A save that fails leaves the file as it was and completes with ok = false (never with rows that
// were rolled back).
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPMessageObject.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPMsg.h"

#include "platform/coredata/core_data_storage.h"

#include <QMap>
#include <QPointer>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class LuvoXMPPCoreDataStorageDelegate {
public:
    virtual ~LuvoXMPPCoreDataStorageDelegate() = default;
    // Called from the store's queue.
    virtual int getNotFetchedMessageCount(int groupId) = 0;
    virtual void resetNotFetchedMessageCount(int groupId) = 0;
};

// A stored join application to one of the user's groups.
class LuvoXMPPApplyMessageObject : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, userId)
    LUVO_FIELD(int, groupId)
    LUVO_FIELD(QString, nickName)
    LUVO_FIELD(QString, groupName)
    LUVO_FIELD(QString, desc)
    LUVO_FIELD(int, state) // 0 waiting, 1 agreed, 2 ignored
    LUVO_FIELD(double, date)
    LUVO_FIELD(bool, unread)
public:
    qint64 objectID = 0;
};
using LuvoXMPPApplyMessageObjectPtr = std::shared_ptr<LuvoXMPPApplyMessageObject>;

// A cached member profile as the store keeps it (one row per user).
class LuvoXMPPMemberObject : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, userid)
    LUVO_FIELD(QString, nickname)
    LUVO_FIELD(int, gender)
    LUVO_FIELD(QString, pp_128)
    LUVO_FIELD(int, richLevel)
    LUVO_FIELD(int, actorLevel)
    LUVO_FIELD(QDateTime, lastUpdate) // when the row was last written (the platform clock)
public:
    qint64 objectID = 0;
};
using LuvoXMPPMemberObjectPtr = std::shared_ptr<LuvoXMPPMemberObject>;
// A user's nicknames in groups: group number -> nickname.
using LuvoXMPPGroupNicknames = QMap<int, QString>;

// One row of the last-message summary. In the join-application row `groupId` is the owner's id.
class LuvoXMPPGroupMostRecentMessageObject : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, groupId)
    LUVO_FIELD(QString, groupName)
    LUVO_FIELD(QString, groupPortrait)
    LUVO_FIELD(int, userId)
    LUVO_FIELD(QString, userName) // left empty; the screens fill it
    LUVO_FIELD(QString, msgContent)
    LUVO_FIELD(double, msgTimestamp)
    LUVO_FIELD(int, unreadCount)
    LUVO_FIELD(bool, isSystemMsg)
};
using LuvoXMPPGroupMostRecentMessageObjectPtr = std::shared_ptr<LuvoXMPPGroupMostRecentMessageObject>;

// What a group message does to its group's unread count, in the transaction that stores it:
// `stored` when it is stored (a replayed one with the missed messages announced before it); a
// replayed message already held changes nothing.
struct LuvoXMPPUnreadChange {
    int stored = 0;
};

class LuvoXMPPCoreDataStorage : public CoreDataStorage {
public:
    static constexpr int kPageSize = 20;
    using MessageList = QList<LuvoXMPPMessageObjectPtr>;

    explicit LuvoXMPPCoreDataStorage(const QString& databaseFileName);
    ~LuvoXMPPCoreDataStorage() override;

    void setDelegate(LuvoXMPPCoreDataStorageDelegate* delegate);

    // Messages that arrive faster than they are stored wait, at most this many; each save writes up
    // to kMessagesPerSave of them.
    static constexpr int kMaxWaitingMessages = 2000;
    static constexpr int kMessagesPerSave = 250;

    // --- Messages ----------------------------------------------------------------------------------
    using UnreadChange = LuvoXMPPUnreadChange;
    // Stores a group message stanza (its body already parsed), with the others waiting in one
    // transaction. `stored` is null for a delayed message already held. With kMaxWaitingMessages
    // waiting (or when its write fails), it completes with ok = false (not stored) and the group's
    // next message that is stored carries the dropped ones as a gap before it, which the history
    // fetch fills, and their `unread.stored` in its group's count; until then the gap is kept in the
    // file, so a store closed and opened again meanwhile still has it.
    void
    handleIncomingMessageUserCompletion(const XmlElementPtr& message, int account,
                                        std::function<void(const LuvoXMPPMessageObjectPtr& stored, bool ok)> completion,
                                        UnreadChange unread = {});
    // Messages received and not yet taken by the store's queue.
    int waitingMessageCount();
    // Stores the items of a history answer (oldest first), moving the gap they fill.
    void handleFetchedMessageUserCompletion(const QList<XmlElementPtr>& items, int account,
                                            std::function<void(const MessageList& stored, bool ok)> completion);
    // A page, oldest first: the newest 20 (since 0) or the 21 up to `since`, cut after the first
    // message (going back) that has a gap before it. Empty optional when the fetch failed.
    void fetchMessageGroupSinceCompletion(int account, int group, double since,
                                          std::function<void(const std::optional<MessageList>&)> completion);
    void deleteAllMessagesGroup(int account, int group);
    // Main queue, waiting for the store.
    qint64 fetchMostRecentMessageTimeGroup(int account, int group);
    void setAudioPlayed(const LuvoXMPPMessageObjectPtr& message);
    MessageList messages(int group, int account); // every message of the group, oldest first

    // --- Unread counts (never below 0) --------------------------------------------------------------
    void addUnreadMessageCountUserGroup(int amount, int account, int group);
    void resetUnreadMessageCountGroup(int account, int group);
    void deleteUnreadMessageCountGroup(int account, int group);
    int unreadMessageCount(int account, int group); // main queue, waiting

    // The summary of the given remembered groups for the account: each group's last message and
    // unread count, then one row for the newest application to a group the user owns.
    void fetchMostRecentMessageGroupsCompletion(
        int account, const QList<LuvoXMPPGroupObjectPtr>& groups,
        std::function<void(const QList<LuvoXMPPGroupMostRecentMessageObjectPtr>&)> completion);

    // --- Join applications -----------------------------------------------------------------------------
    void handleApplyMessageCompletion(const LuvoXMPPApplyJoinGroupMsgPtr& apply, std::function<void()> completion);
    void handleOfflineApplyMessage(const QList<LuvoXMPPApplyJoinGroupMsgPtr>& applies);
    void updateApplyStateGroupState(int applicant, int group, int state);
    void deleteGroupApplication(int group);
    void deleteAllApplications(const QList<int>& groups);
    void resetUnreadApplicationCount(const QList<int>& groups);
    // Page `page` (from 1) of the applications to the groups, 20 a page, newest first; empty
    // optional when the fetch failed.
    void fetchJoinGroupApplicationsPageCompletion(
        const QList<int>& groups, int page,
        std::function<void(const std::optional<QList<LuvoXMPPApplyMessageObjectPtr>>&)> completion);
    QList<LuvoXMPPApplyMessageObjectPtr> applications(); // newest first; main queue, waiting
    void deleteApplication(const LuvoXMPPApplyMessageObjectPtr& application);

    // --- Member profiles and group nicknames ---------------------------------------------------------
    // Writes the profile a vCard element carries (children userid, update, nickname, gender,
    // actorLevel, richLevel, pp_prefix, pp_128) and completes with the row; null when nothing was
    // written (an update-only element for a user without a row) or the save failed.
    void handleFetchedMemberCompletion(const XmlElementPtr& vCard,
                                       std::function<void(const LuvoXMPPMemberObjectPtr&)> completion);
    // Writes the user's nicknames that the element's children carry (attributes groupid and
    // nickname) and completes with them; empty optional when the element has no children or the
    // save failed.
    void handleFetchedUserGroupMemberNicknameCompletion(
        int userId, const XmlElementPtr& element,
        std::function<void(const std::optional<LuvoXMPPGroupNicknames>&)> completion);
    void fetchMemberCompletion(int userId, std::function<void(const LuvoXMPPMemberObjectPtr&)> completion);
    // Every stored nickname of the user; empty optional when there is none.
    void fetchGroupNicknameCompletion(int userId,
                                      std::function<void(const std::optional<LuvoXMPPGroupNicknames>&)> completion);

private:
    // Store queue only.
    qint64 insertOrUpdateMember(ManagedObjectContext* c, const XmlElementPtr& vCard, bool* ok);
    LuvoXMPPMemberObjectPtr fetchMember(ManagedObjectContext* c, const QString& where, const QVariantList& values);
    bool insertOrUpdateUserNickname(ManagedObjectContext* c, int userId, const XmlElementPtr& element,
                                    LuvoXMPPGroupNicknames* written);
    // `dropped`: messages of the group left out just before this one (part of its gap). A replayed
    // message takes the count announced for its group: `*announced` (0 when none, or when it was
    // held already, by its message id).
    qint64 insertMessageFor(ManagedObjectContext* c, const XmlElementPtr& message, int account, int dropped,
                            int* announced, bool* ok);
    static bool addUnreadIn(ManagedObjectContext* c, int amount, int account, int group);
    int updateNotFetchedCountFor(ManagedObjectContext* c, const XmlElementPtr& item, int account, bool* ok);
    void insertOrUpdateApply(ManagedObjectContext* c, const LuvoXMPPApplyJoinGroupMsgPtr& apply, bool* ok);
    std::optional<QList<LuvoXMPPApplyMessageObjectPtr>> applicationsWhere(ManagedObjectContext* c, const QString& where,
                                                                          const QVariantList& values);
    MessageList messagesWhere(ManagedObjectContext* c, const QString& where, const QVariantList& values,
                              bool* ok = nullptr);
    LuvoXMPPGroupMostRecentMessageObjectPtr newestMessageRow(ManagedObjectContext* c, int account, int group,
                                                             const QString& name, const QString& portrait);
    // Runs `change` and saves, or rolls back when any of it failed.
    void change(std::function<bool(ManagedObjectContext*)> work);
    void storeArrivals(ManagedObjectContext* c, const QPointer<LuvoXMPPCoreDataStorage>& guard);
    struct Arrival;
    void keepAsDropped(const Arrival& arrival);
    void scheduleKeepDropped();

    // Messages of a group that were not stored (past the waiting bound, or their write failed), and
    // what they would have added to its unread count.
    struct Dropped {
        int count = 0;
        int unread = 0;
    };
    struct Arrival {
        XmlElementPtr message;
        int account = 0;
        std::function<void(const LuvoXMPPMessageObjectPtr&, bool)> completion;
        UnreadChange unread;
        Dropped dropped; // of its group, just before it
    };
    std::mutex arrivalsMutex_;
    std::deque<Arrival> arrivals_;           // received, waiting for the store's queue
    QMap<QPair<int, int>, Dropped> dropped_; // (account, group): left out since the last one kept
    bool arrivalsScheduled_ = false;         // a block that stores them is queued or running
    bool droppedScheduled_ = false;          // a block that writes dropped_ with the rows is queued

    std::mutex delegateMutex_;
    LuvoXMPPCoreDataStorageDelegate* delegate_ = nullptr;
};
