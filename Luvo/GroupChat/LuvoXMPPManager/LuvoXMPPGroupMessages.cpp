/*
 * Builds group chat stanzas whose body text is itself a serialised XML fragment, and on receipt
 * turns such a body back into child elements before it goes to the store. Incoming messages are
 * announced from the store's completion, so listeners are told of a message only once it is held.
 * Paging is a loop between store and server: a page read from the store may show a hole, the
 * server is asked for it, its answer is stored, and reading goes on from the oldest message
 * obtained. The loop shares the gathered list and a generation number. Each new or ended page
 * raises that number, which makes late answers for an earlier page fall away.
 */
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupMessages.h"

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPHelper.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

namespace {

XmlElementPtr textElement(const char* name, const QString& text)
{
    auto e = XmlElement::element(QString::fromLatin1(name));
    e->setStringValue(text);
    return e;
}

// A text inside CDATA sections: a "]]>" in it is split across two sections, so the text can
// never end the section early and add elements of its own.
QString cdata(const QString& text)
{
    QString inner = text;
    // For example "a]]>b" becomes two sections, the first holding "a]]" and the second ">b", which
    // a parser joins into the original text.
    inner.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
    return QStringLiteral("<![CDATA[") + inner + QStringLiteral("]]>");
}

// A float as the shortest decimal text that reads back as it ("120", "120.5").
QString floatText(float value)
{
    return QString::number(double(value), 'g', 7);
}

} // namespace

LuvoXMPPGroupMessages::LuvoXMPPGroupMessages(LuvoXMPPConnection& connection, LuvoXMPPEvents& list,
                                             LuvoXMPPManager& groups)
    : connection_(connection), list_(list), groups_(groups)
{}

// The store is looked up through the manager on every call instead of being kept here, so the
// manager must have one whenever a method that uses it runs.
LuvoXMPPCoreDataStorage& LuvoXMPPGroupMessages::storage() const
{
    return *groups_.xmppStorage();
}

// ---- Sending ------------------------------------------------------------------------------------------

QString LuvoXMPPGroupMessages::sendMessageElementsToGroup(const QString& leading, QList<XmlElementPtr> elements,
                                                          int group)
{
    // One id serves twice: as msgid inside the body, where it stays with the content, and as the
    // stanza's own id. It is also what the caller gets back.
    const QString msgId = XmppStream::generateUUID();
    elements.append(textElement("msgid", msgId));
    // `leading` is finished markup and goes in as it stands, while the elements are serialised
    // after it in list order, with msgid last.
    QString fragment = leading.isNull() ? QString() : leading;
    for (const XmlElementPtr& e : elements)
        fragment += QString::fromUtf8(e->XMLString());
    auto message = XmlElement::element(QStringLiteral("message"));
    message->addAttribute(QStringLiteral("type"), QStringLiteral("groupchat"));
    message->addAttribute(QStringLiteral("to"), LuvoXMPPHelper::groupJIDGenerator(group));
    message->addAttribute(QStringLiteral("id"), msgId);
    // The whole fragment is set as plain text, so it is escaped inside the body and travels as
    // text, not as child elements. handleGroupChatMessage undoes this step on receipt.
    message->addChild(textElement("body", fragment));
    message->addAttribute(QStringLiteral("from"), fullAddress());
    return sendElement(message) ? msgId : QString();
}

QString LuvoXMPPGroupMessages::sendTextMessageToGroup(const QString& text, int group)
{
    // The text goes in as leading markup because an element made by textElement could not carry
    // the CDATA section. There is a single arg() call, so a "%1" typed by the user is not taken
    // for a placeholder.
    return sendMessageElementsToGroup(QStringLiteral("<txt>%1</txt>").arg(cdata(text)),
                                      {textElement("msgtype", QStringLiteral("21"))}, group);
}

QString LuvoXMPPGroupMessages::sendImageMessageAndLargeUrlAndOrigUrlAndWidthAndHeightToGroup(
    const QString& thumbUrl, const QString& largeUrl, const QString& origUrl, int width, int height, int group)
{
    QList<XmlElementPtr> elements = {textElement("msgtype", QStringLiteral("22")), textElement("thumburl", thumbUrl)};
    // The large picture is optional, and its element is left out when there is no address. The
    // thumbnail and original elements are sent even when empty.
    if (!largeUrl.isEmpty())
        elements.append(textElement("largeurl", largeUrl));
    elements += {textElement("originalurl", origUrl), textElement("width", QString::number(width)),
                 textElement("height", QString::number(height))};
    return sendMessageElementsToGroup({}, elements, group);
}

QString LuvoXMPPGroupMessages::sendAudioMessageAndDurationToGroup(const QString& audioUrl, int duration, int group)
{
    return sendMessageElementsToGroup({},
                                      {textElement("msgtype", QStringLiteral("23")),
                                       textElement("duration", QString::number(duration)),
                                       textElement("audiourl", audioUrl)},
                                      group);
}

QString LuvoXMPPGroupMessages::sendGifMessageFacePackIdWithWidthAndHeightAndGifNameToGroup(
    const QString& gifUrl, int facePackId, float width, float height, const QString& gifName, int group)
{
    return sendMessageElementsToGroup(
        {},
        {textElement("msgtype", QStringLiteral("24")), textElement("facePackId", QString::number(facePackId)),
         textElement("gifName", gifName), textElement("originalurl", gifUrl), textElement("width", floatText(width)),
         textElement("height", floatText(height))},
        group);
}

// ---- Receipt -----------------------------------------------------------------------------------------

void LuvoXMPPGroupMessages::handleGroupChatMessage(const XmlElementPtr& message)
{
    const XmlElementPtr body = message->elementForName(QStringLiteral("body"));
    // The body travels as escaped XML text.
    const XmlElementPtr parsed = XmlElement::parse(XmlElement::unescape(QString::fromUtf8(body->XMLString())).toUtf8());
    if (!parsed)
        return;
    // The parsed body takes the old one's place in the message, so the store receives the fields
    // as elements.
    message->replaceChild(body, parsed);
    const XmlElementPtr reason = parsed->elementForName(QStringLiteral("reason"));
    const QString word = reason ? reason->stringValue() : QString();
    // The sender address has the group id as its user part and the acting member's id as its
    // resource, the same form storeLocalSystemNotice builds.
    const XmppJID sender = XmppJID::jidWithString(message->attributeStringValue(QStringLiteral("from")));
    // The user's own quitting or destroying of a group comes back as a group message too. It is
    // dropped, so it leaves no history entry and no unread count.
    if ((word == u"quit" || word == u"destroy") && sender.resource().toInt() == userId())
        return;
    const int group = sender.user().toInt();
    // The delay element marks a message replayed from history, and only those are acknowledged to
    // the group.
    const bool delayed = message->elementForName(QStringLiteral("x"), QStringLiteral("jabber:x:delay")) != nullptr;
    const int account = userId();
    // The unread count changes in the transaction that stores the message (one synced write for a
    // whole burst): a message of a group not on screen counts when it is stored (a replayed one
    // with the missed ones announced before it), never when it is held already.
    LuvoXMPPCoreDataStorage::UnreadChange unread;
    // The screen is checked now, before the store runs, so opening the group in the meantime does
    // not alter this message's count.
    if (group != viewingGroupID_)
        unread.stored = 1;
    QPointer<LuvoXMPPGroupMessages> guard(this);
    storage().handleIncomingMessageUserCompletion(
        message, account,
        [guard, group, delayed](const LuvoXMPPMessageObjectPtr& stored, bool ok) {
            if (!guard || !ok)
                return; // not stored: its group's next stored message records the gap
            LuvoXMPPGroupMessages* m = guard.data();
            // The acknowledgement waits for the store's success, so history that could not be
            // saved is not reported as received. It is sent even when the store succeeds without
            // handing back a message, in which case nothing is announced.
            if (delayed)
                m->onReceivedHistoryMessage(group);
            if (stored)
                m->events_.didReceiveIncomingChatMsg.post(stored);
        },
        unread);
}

// ---- History acknowledged and local notices ----------------------------------------------------------

void LuvoXMPPGroupMessages::onReceivedHistoryMessage(int groupId)
{
    // With an id: the server drops an IQ without one as malformed.
    auto request = connection_.iq(QStringLiteral("get"), LuvoXMPPHelper::groupJIDGenerator(groupId));
    request->addChild(
        XmlElement::element(QStringLiteral("query"), QStringLiteral("http://jabber.org/protocol/muc#receviedmessage")));
    // Sent as a plain element, not through sendIq, so no answer is awaited and no time-out is
    // reported.
    sendElement(request);
}

// The notice is built in the form of a received group message, with its body already as elements,
// so it passes through the same store call as real ones and skips only the unescaping.
void LuvoXMPPGroupMessages::storeLocalSystemNotice(int groupId, const QString& reason, bool owner)
{
    auto message = XmlElement::element(QStringLiteral("message"));
    message->addAttribute(QStringLiteral("type"), QStringLiteral("groupchat"));
    message->addAttribute(QStringLiteral("to"), fullAddress());
    message->addAttribute(QStringLiteral("stamp"), Clock::now());
    message->addAttribute(QStringLiteral("from"),
                          QStringLiteral("%1/%2").arg(LuvoXMPPHelper::groupJIDGenerator(groupId)).arg(userId()));
    auto body = XmlElement::element(QStringLiteral("body"));
    auto field = [&](const char* name, const QString& text) {
        auto e = XmlElement::element(QString::fromLatin1(name));
        if (!text.isEmpty())
            e->setStringValue(text);
        body->addChild(e);
    };
    field("msgid", XmppStream::generateUUID());
    field("msgtype", QStringLiteral("10"));
    field("reason", reason);
    // The owner element is present only for an owner. Otherwise it is missing, not set to "0".
    if (owner)
        field("owner", QStringLiteral("1"));
    message->addChild(body);
    QPointer<LuvoXMPPGroupMessages> guard(this);
    storage().handleIncomingMessageUserCompletion(
        message, userId(), [guard](const LuvoXMPPMessageObjectPtr& stored, bool ok) {
            if (!guard || !stored || !ok)
                return;
            LuvoXMPPGroupMessages* m = guard.data();
            m->events_.didReceiveIncomingChatMsg.post(stored);
            // No unread change goes with the store call here, so the count is raised afterwards.
            // The group on screen is checked at this moment, unlike for incoming messages.
            if (stored->groupId != m->viewingGroupID_)
                m->storage().addUnreadMessageCountUserGroup(1, m->userId(), stored->groupId);
        });
}

// ---- Paging ----------------------------------------------------------------------------------------------

void LuvoXMPPGroupMessages::fetchMessageFromGroupSince(int group, double since)
{
    // A new page from the screen: whatever an earlier page gathered is not part of it.
    arrFetchedMessage_.reset();
    // The number is raised before the read starts, so answers still due for the previous page no
    // longer match and cannot mix into this one.
    fetchPage(group, since, ++pageGeneration_);
}

// Reads one stretch from the store for the page numbered `generation`. It is used both for the
// first read and to go on after a hole was filled, when the number stays the same and the gathered
// messages are kept.
void LuvoXMPPGroupMessages::fetchPage(int group, double since, quint64 generation)
{
    QPointer<LuvoXMPPGroupMessages> guard(this);
    storage().fetchMessageGroupSinceCompletion(
        userId(), group, since,
        [guard, group, since, generation](const std::optional<LuvoXMPPCoreDataStorage::MessageList>& page) {
            if (guard && generation == guard->pageGeneration_)
                guard->continuePage(group, since, page);
        });
}

// The gathered list and the number are reset before the event is posted, so a listener that asks
// for the next page straight away starts clean. Callers passing the gathered list pass a copy,
// made by the conversion to optional, so the reset does not empty it.
void LuvoXMPPGroupMessages::deliverPage(const std::optional<QList<LuvoXMPPMessageObjectPtr>>& page)
{
    arrFetchedMessage_.reset();
    ++pageGeneration_;
    if (!page) {
        events_.didNotFetchChatMsg.post();
        return;
    }
    const QList<LuvoXMPPMessageObjectPtr> list = *page;
    events_.didFetchChatMsg.post(list);
}

// Ends the page with what was gathered, or as failed when nothing was.
void LuvoXMPPGroupMessages::endPageWithGathered()
{
    if (arrFetchedMessage_ && !arrFetchedMessage_->isEmpty())
        deliverPage(*arrFetchedMessage_);
    else
        deliverPage(std::nullopt);
}

// Decides after each store read whether the page is finished or a hole must be filled first. The
// lists run from oldest to newest, and the gathered list is shorter than a page whenever this
// runs.
void LuvoXMPPGroupMessages::continuePage(int group, double since,
                                         const std::optional<LuvoXMPPCoreDataStorage::MessageList>& stored)
{
    // A failed store read fails the whole page, even if messages were already gathered.
    if (!stored) {
        deliverPage(std::nullopt);
        return;
    }
    QList<LuvoXMPPMessageObjectPtr> page = *stored;
    if (page.isEmpty()) {
        // Nothing older is stored: the page ends with what was gathered, or as an empty list,
        // which is told as fetched and not as a failure.
        deliverPage(arrFetchedMessage_ ? *arrFetchedMessage_ : page);
        return;
    }
    // Taken before the message at `since` is removed, because that message may be the only one and
    // its hole must still be seen.
    const LuvoXMPPMessageObjectPtr oldest = page.first();
    if (page.last()->timestamp == since)
        page.removeLast(); // shown already
    const int gap = oldest->notfetchedCount;
    const int gathered = arrFetchedMessage_ ? int(arrFetchedMessage_->size()) : 0;
    const int pageSize = LuvoXMPPCoreDataStorage::kPageSize;
    // A hole before the oldest message matters only while the page has room. If the page is
    // already full, it is delivered and the hole is left for a later page.
    if (gap >= 1 && gathered + page.size() < pageSize) {
        arrFetchedMessage_ = page + (arrFetchedMessage_ ? *arrFetchedMessage_ : QList<LuvoXMPPMessageObjectPtr>());
        // Asks for no more than the free places or the size of the hole. With a page of 20, 12
        // gathered and a hole of 30, it asks for 8; with a hole of 3, it asks for 3.
        fetchServerMessageFromGroupSinceCount(group, oldest->timestamp,
                                              std::min(pageSize - int(arrFetchedMessage_->size()), gap));
        return;
    }
    const qsizetype excess = gathered + page.size() - pageSize;
    // The oldest messages are cut, since the next page can read them again. With 15 gathered, 10
    // read and a page of 20, the first 5 go. As fewer than a page are gathered, the cut is smaller
    // than the stretch just read.
    if (excess > 0)
        page.remove(0, excess);
    deliverPage(page + (arrFetchedMessage_ ? *arrFetchedMessage_ : QList<LuvoXMPPMessageObjectPtr>()));
}

void LuvoXMPPGroupMessages::fetchServerMessageFromGroupSinceCount(int group, double since, int count)
{
    auto request = connection_.iq(QStringLiteral("get"), LuvoXMPPHelper::groupJIDGenerator(group));
    auto query =
        XmlElement::element(QStringLiteral("query"), QStringLiteral("http://jabber.org/protocol/muc#refreshmessage"));
    query->addAttribute(QStringLiteral("since"), qint64(since));
    query->addAttribute(QStringLiteral("maxstanzas"), count);
    request->addChild(query);
    // The answer belongs to the page being gathered now.
    const quint64 generation = pageGeneration_;
    auto handle = [this, generation](const XmlElementPtr& reply) {
        handleFetchServerMessageFromGroup(reply, generation);
    };
    // Both outcomes go to one handler: an error answer ends the page with what was gathered, while
    // a null reply gives it up.
    connection_.sendIq(this, request, handle,
                       [handle](const LuvoXMPPRequest::Failure& failure) { handle(failure.reply); });
}

// `reply` is the answer of any type, null when none came in time.
void LuvoXMPPGroupMessages::handleFetchServerMessageFromGroup(const XmlElementPtr& reply, quint64 generation)
{
    if (generation != pageGeneration_)
        return; // an answer for a page that has ended
    if (!reply) {
        // No answer: the page is given up (the screen has its own time-out); nothing gathered for
        // it may end up in another page.
        arrFetchedMessage_.reset();
        ++pageGeneration_;
        return;
    }
    const XmlElementPtr query = reply->firstChild();
    const QList<XmlElementPtr> items = query ? query->children() : QList<XmlElementPtr>();
    if (reply->attributeStringValue(QStringLiteral("type")) != u"result" || items.isEmpty()) {
        endPageWithGathered(); // an empty answer leaves nothing to continue from
        return;
    }
    QPointer<LuvoXMPPGroupMessages> guard(this);
    storage().handleFetchedMessageUserCompletion(
        items, userId(), [guard, generation](const LuvoXMPPCoreDataStorage::MessageList& stored, bool ok) {
            // Checked again because the page may have ended or been replaced while the store was
            // writing.
            if (!guard || generation != guard->pageGeneration_)
                return;
            LuvoXMPPGroupMessages* m = guard.data();
            // With nothing new stored, reading on would meet the same hole and ask the server
            // again, so the page ends here.
            if (!ok || stored.isEmpty()) {
                m->endPageWithGathered();
                return;
            }
            const QList<LuvoXMPPMessageObjectPtr> list =
                stored + (m->arrFetchedMessage_ ? *m->arrFetchedMessage_ : QList<LuvoXMPPMessageObjectPtr>());
            if (list.size() >= LuvoXMPPCoreDataStorage::kPageSize) {
                m->deliverPage(list);
                return;
            }
            m->arrFetchedMessage_ = list;
            // Reads on from the oldest message just stored. The store returns that message again
            // if its range includes it, and continuePage then drops it by its equal timestamp
            // after looking at its own hole.
            m->fetchPage(stored.first()->groupId, stored.first()->timestamp, generation);
        });
}

// ---- Summary ----------------------------------------------------------------------------------------------

void LuvoXMPPGroupMessages::fetchMostRecentMessages()
{
    QPointer<LuvoXMPPGroupMessages> guard(this);
    // Works from the remembered records and not the current group list, so groups the user has
    // left can be in the summary.
    storage().fetchMostRecentMessageGroupsCompletion(
        userId(), groups_.membership().groupRecordList(),
        [guard](const QList<LuvoXMPPGroupMostRecentMessageObjectPtr>& rows) {
            if (LuvoXMPPGroupMessages* m = guard.data())
                m->events_.didFetchMostRecentMsg.post(rows);
        });
}

// ---- Applications -------------------------------------------------------------------------------------------

QList<int> LuvoXMPPGroupMessages::ownedGroups() const
{
    QList<int> owned;
    for (const auto& g : groups_.groupList()) {
        if (g->isOwner)
            owned.append(g->groupID);
    }
    return owned;
}

void LuvoXMPPGroupMessages::fetchJoinGroupApplications(int page)
{
    QPointer<LuvoXMPPGroupMessages> guard(this);
    storage().fetchJoinGroupApplicationsPageCompletion(
        ownedGroups(), page, [guard](const std::optional<QList<LuvoXMPPApplyMessageObjectPtr>>& rows) {
            if (LuvoXMPPGroupMessages* m = guard.data())
                m->events_.didFetchApplyMsg.post(rows);
        });
}

void LuvoXMPPGroupMessages::resetUnreadApplictionCount()
{
    storage().resetUnreadApplicationCount(ownedGroups());
}

void LuvoXMPPGroupMessages::deleteAllApplications()
{
    storage().deleteAllApplications(ownedGroups());
}

void LuvoXMPPGroupMessages::deleteApplication(const LuvoXMPPApplyMessageObjectPtr& application)
{
    storage().deleteApplication(application);
}

// ---- Unread counts and clearing ---------------------------------------------------------------------------

void LuvoXMPPGroupMessages::setViewingGroup(int groupId)
{
    // Set before the count is cleared, so a message handled from now on is not counted for the
    // group on screen. Zero or less only records that no group is shown and clears nothing.
    viewingGroupID_ = groupId;
    if (groupId >= 1)
        storage().resetUnreadMessageCountGroup(userId(), groupId);
}

void LuvoXMPPGroupMessages::resetUnreadMessageCount(int groupId)
{
    storage().resetUnreadMessageCountGroup(userId(), groupId);
}

void LuvoXMPPGroupMessages::deleteAllMessages(int groupId)
{
    // The unread count is cleared along with the messages, as it would otherwise go on counting
    // messages that are gone.
    storage().resetUnreadMessageCountGroup(userId(), groupId);
    storage().deleteAllMessagesGroup(userId(), groupId);
}

void LuvoXMPPGroupMessages::setAudioPlayed(const LuvoXMPPMessageObjectPtr& message)
{
    storage().setAudioPlayed(message);
}
