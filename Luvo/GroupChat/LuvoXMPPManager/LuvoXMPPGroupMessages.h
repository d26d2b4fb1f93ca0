// Group messages and their history over the stream and the one request call: sending the four
// kinds, storing what arrives (history acknowledged, unread counts changed in the same write),
// paging through a group's stored messages while the holes in them are filled from the server,
// the summary of the remembered groups, the applications to the owned groups, and the unread and
// clearing operations. Answers arrive as its events (events()).
//
// The manager makes it over its connection, its event list and its own group list and store, and
// hands it out as messages(). Main thread only.
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPConnection.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPCoreDataStorage.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPEvents.h"

#include <QList>
#include <QObject>

#include <optional>

class LuvoXMPPManager;

// What the messages service tells.
struct LuvoXMPPMessagesEvents {
    explicit LuvoXMPPMessagesEvents(LuvoXMPPEvents& list)
        : didReceiveIncomingChatMsg(list),
          didFetchChatMsg(list),
          didNotFetchChatMsg(list),
          didFetchMostRecentMsg(list),
          didFetchApplyMsg(list)
    {}

    // A group message arrived and was stored.
    LuvoXMPPMsgEvent<LuvoXMPPMessageObject> didReceiveIncomingChatMsg;
    // A page of a group's messages, oldest first, or none.
    LuvoXMPPEvent<const QList<LuvoXMPPMessageObjectPtr>&> didFetchChatMsg;
    LuvoXMPPEvent<> didNotFetchChatMsg;
    // The summary of the remembered groups.
    LuvoXMPPEvent<const QList<std::shared_ptr<LuvoXMPPGroupMostRecentMessageObject>>&> didFetchMostRecentMsg;
    // A page of applications to the owned groups; null when the store failed.
    LuvoXMPPEvent<const std::optional<QList<LuvoXMPPApplyMessageObjectPtr>>&> didFetchApplyMsg;
};

class LuvoXMPPGroupMessages : public QObject {
    Q_OBJECT
public:
    // None is owned; all outlive this object. `groups` gives the group lists and the store.
    LuvoXMPPGroupMessages(LuvoXMPPConnection& connection, LuvoXMPPEvents& list, LuvoXMPPManager& groups);

    LuvoXMPPMessagesEvents& events() { return events_; }

    // --- Sends (each returns the message id, null when nothing was sent) --------------------------
    QString sendTextMessageToGroup(const QString& text, int group);
    QString sendImageMessageAndLargeUrlAndOrigUrlAndWidthAndHeightToGroup(const QString& thumbUrl,
                                                                          const QString& largeUrl,
                                                                          const QString& origUrl, int width, int height,
                                                                          int group);
    QString sendAudioMessageAndDurationToGroup(const QString& audioUrl, int duration, int group);
    QString sendGifMessageFacePackIdWithWidthAndHeightAndGifNameToGroup(const QString& gifUrl, int facePackId,
                                                                        float width, float height,
                                                                        const QString& gifName, int group);
    QString sendMessageElementsToGroup(const QString& leading, QList<XmlElementPtr> elements, int group);

    // --- History -----------------------------------------------------------------------------------
    // The next page of up to 20 of the group's messages older than `since` (0: the newest), holes
    // filled from the server; arrives as didFetchChatMsg / didNotFetchChatMsg.
    void fetchMessageFromGroupSince(int group, double since);
    void fetchServerMessageFromGroupSinceCount(int group, double since, int count);
    // The summary of the remembered groups, as didFetchMostRecentMsg.
    void fetchMostRecentMessages();

    // --- Unread counts and clearing ------------------------------------------------------------------
    void setViewingGroup(int groupId); // 0: no chat screen shows; a group on screen counts nothing unread
    int viewingGroupID() const { return viewingGroupID_; }
    void resetUnreadMessageCount(int groupId);
    void deleteAllMessages(int groupId);
    void setAudioPlayed(const LuvoXMPPMessageObjectPtr& message);

    // --- Applications to the groups the user owns: a page (from 1) as didFetchApplyMsg, mark all
    // read, delete all or one ---------------------------------------------------------------------------
    void fetchJoinGroupApplications(int page);
    void resetUnreadApplictionCount();
    void deleteAllApplications();
    void deleteApplication(const LuvoXMPPApplyMessageObjectPtr& application);

    // --- From the manager's dispatch and group operations -------------------------------------------
    // A group message from the group service: stored (with its unread count) and told.
    void handleGroupChatMessage(const XmlElementPtr& message);
    // Tells the group the replayed history reached the client.
    void onReceivedHistoryMessage(int groupId);
    // A system notice (`reason`: "in", "kick", "destroy") stored in the group's history and told.
    void storeLocalSystemNotice(int groupId, const QString& reason, bool owner);

private:
    LuvoXMPPCoreDataStorage& storage() const;
    int userId() const { return connection_.userId(); }
    QString fullAddress() const { return connection_.myJID().full(); }
    bool sendElement(const XmlElementPtr& element) { return connection_.sendElement(element); }

    void fetchPage(int group, double since, quint64 generation);
    void continuePage(int group, double since, const std::optional<LuvoXMPPCoreDataStorage::MessageList>& stored);
    void deliverPage(const std::optional<QList<LuvoXMPPMessageObjectPtr>>& page);
    void endPageWithGathered();
    QList<int> ownedGroups() const;
    // `reply` is the answer of any type, null when none came in time.
    void handleFetchServerMessageFromGroup(const XmlElementPtr& reply, quint64 generation);

    LuvoXMPPConnection& connection_;
    LuvoXMPPEvents& list_;
    LuvoXMPPMessagesEvents events_{list_};
    LuvoXMPPManager& groups_;
    int viewingGroupID_ = 0;
    // The page being gathered while history fills a hole, and which page request it belongs to.
    std::optional<QList<LuvoXMPPMessageObjectPtr>> arrFetchedMessage_;
    quint64 pageGeneration_ = 0;
};
