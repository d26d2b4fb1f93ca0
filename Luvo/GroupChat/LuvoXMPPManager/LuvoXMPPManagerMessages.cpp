// Group messages: sending the four kinds, storing what arrives (history acknowledged, unread
// counts), paging through a group's stored messages while the holes in them are filled from the
// server, and the unread and clearing operations.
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
    inner.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
    return QStringLiteral("<![CDATA[") + inner + QStringLiteral("]]>");
}

// A float as the shortest decimal text that reads back as it ("120", "120.5").
QString floatText(float value)
{
    return QString::number(double(value), 'g', 7);
}

} // namespace

// ---- Sending ------------------------------------------------------------------------------------------

QString LuvoXMPPManager::sendMessageElementsToGroup(const QString& leading, QList<XmlElementPtr> elements, int group)
{
    const QString msgId = XmppStream::generateUUID();
    elements.append(textElement("msgid", msgId));
    QString fragment = leading.isNull() ? QString() : leading;
    for (const XmlElementPtr& e : elements)
        fragment += QString::fromUtf8(e->XMLString());
    auto message = XmlElement::element(QStringLiteral("message"));
    message->addAttribute(QStringLiteral("type"), QStringLiteral("groupchat"));
    message->addAttribute(QStringLiteral("to"), LuvoXMPPHelper::groupJIDGenerator(group));
    message->addAttribute(QStringLiteral("id"), msgId);
    message->addChild(textElement("body", fragment));
    message->addAttribute(QStringLiteral("from"), fullAddress());
    return sendElement(message) ? msgId : QString();
}

QString LuvoXMPPManager::sendTextMessageToGroup(const QString& text, int group)
{
    return sendMessageElementsToGroup(QStringLiteral("<txt>%1</txt>").arg(cdata(text)),
                                      {textElement("msgtype", QStringLiteral("21"))}, group);
}

QString LuvoXMPPManager::sendImageMessageAndLargeUrlAndOrigUrlAndWidthAndHeightToGroup(const QString& thumbUrl,
                                                                                       const QString& largeUrl,
                                                                                       const QString& origUrl,
                                                                                       int width, int height, int group)
{
    QList<XmlElementPtr> elements = {textElement("msgtype", QStringLiteral("22")), textElement("thumburl", thumbUrl)};
    if (!largeUrl.isEmpty())
        elements.append(textElement("largeurl", largeUrl));
    elements += {textElement("originalurl", origUrl), textElement("width", QString::number(width)),
                 textElement("height", QString::number(height))};
    return sendMessageElementsToGroup({}, elements, group);
}

QString LuvoXMPPManager::sendAudioMessageAndDurationToGroup(const QString& audioUrl, int duration, int group)
{
    return sendMessageElementsToGroup({},
                                      {textElement("msgtype", QStringLiteral("23")),
                                       textElement("duration", QString::number(duration)),
                                       textElement("audiourl", audioUrl)},
                                      group);
}

QString LuvoXMPPManager::sendGifMessageFacePackIdWithWidthAndHeightAndGifNameToGroup(const QString& gifUrl,
                                                                                     int facePackId, float width,
                                                                                     float height,
                                                                                     const QString& gifName, int group)
{
    return sendMessageElementsToGroup(
        {},
        {textElement("msgtype", QStringLiteral("24")), textElement("facePackId", QString::number(facePackId)),
         textElement("gifName", gifName), textElement("originalurl", gifUrl), textElement("width", floatText(width)),
         textElement("height", floatText(height))},
        group);
}

// ---- Receipt -----------------------------------------------------------------------------------------

void LuvoXMPPManager::handleGroupChatMessage(const XmlElementPtr& message)
{
    const XmlElementPtr body = message->elementForName(QStringLiteral("body"));
    // The body travels as escaped XML text.
    const XmlElementPtr parsed = XmlElement::parse(XmlElement::unescape(QString::fromUtf8(body->XMLString())).toUtf8());
    if (!parsed)
        return;
    message->replaceChild(body, parsed);
    const XmlElementPtr reason = parsed->elementForName(QStringLiteral("reason"));
    const QString word = reason ? reason->stringValue() : QString();
    const XmppJID sender = XmppJID::jidWithString(message->attributeStringValue(QStringLiteral("from")));
    if ((word == u"quit" || word == u"destroy") && sender.resource().toInt() == userId())
        return;
    const int group = sender.user().toInt();
    const bool delayed = message->elementForName(QStringLiteral("x"), QStringLiteral("jabber:x:delay")) != nullptr;
    const int account = userId();
    // The unread count changes in the transaction that stores the message (one synced write for a
    // whole burst): a live message of a group not on screen counts, a replayed one already held
    // takes back what the server's announced count included.
    LuvoXMPPCoreDataStorage::UnreadChange unread;
    if (group != viewingGroupID_)
        (delayed ? unread.held : unread.stored) = delayed ? -1 : 1;
    QPointer<LuvoXMPPManager> guard(this);
    xmppStorage_.handleIncomingMessageUserCompletion(
        message, account,
        [guard, group, delayed](const LuvoXMPPMessageObjectPtr& stored, bool ok) {
            if (!guard || !ok)
                return; // not stored: its group's next stored message records the gap
            LuvoXMPPManager* m = guard.data();
            if (delayed)
                m->onReceivedHistoryMessage(group);
            if (stored)
                m->raise(
                    [m, stored](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidReceiveIncomingChatMsg(m, stored); });
        },
        unread);
}

// ---- Paging ----------------------------------------------------------------------------------------------

void LuvoXMPPManager::fetchMessageFromGroupSince(int group, double since)
{
    // A new page from the screen: whatever an earlier page gathered is not part of it.
    arrFetchedMessage_.reset();
    fetchPage(group, since, ++pageGeneration_);
}

void LuvoXMPPManager::fetchPage(int group, double since, quint64 generation)
{
    QPointer<LuvoXMPPManager> guard(this);
    xmppStorage_.fetchMessageGroupSinceCompletion(
        userId(), group, since,
        [guard, group, since, generation](const std::optional<LuvoXMPPCoreDataStorage::MessageList>& page) {
            if (guard && generation == guard->pageGeneration_)
                guard->continuePage(group, since, page);
        });
}

void LuvoXMPPManager::deliverPage(const std::optional<QList<LuvoXMPPMessageObjectPtr>>& page)
{
    arrFetchedMessage_.reset();
    ++pageGeneration_;
    if (!page) {
        raise([this](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidNotFetchChatMsg(this); });
        return;
    }
    const QList<LuvoXMPPMessageObjectPtr> list = *page;
    raise([this, list](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidFetchChatMsg(this, list); });
}

// Ends the page with what was gathered, or as failed when nothing was.
void LuvoXMPPManager::endPageWithGathered()
{
    if (arrFetchedMessage_ && !arrFetchedMessage_->isEmpty())
        deliverPage(*arrFetchedMessage_);
    else
        deliverPage(std::nullopt);
}

void LuvoXMPPManager::continuePage(int group, double since,
                                   const std::optional<LuvoXMPPCoreDataStorage::MessageList>& stored)
{
    if (!stored) {
        deliverPage(std::nullopt);
        return;
    }
    QList<LuvoXMPPMessageObjectPtr> page = *stored;
    if (page.isEmpty()) {
        deliverPage(arrFetchedMessage_ ? *arrFetchedMessage_ : page);
        return;
    }
    const LuvoXMPPMessageObjectPtr oldest = page.first();
    if (page.last()->timestamp == since)
        page.removeLast(); // shown already
    const int gap = oldest->notfetchedCount;
    const int gathered = arrFetchedMessage_ ? int(arrFetchedMessage_->size()) : 0;
    const int pageSize = LuvoXMPPCoreDataStorage::kPageSize;
    if (gap >= 1 && gathered + page.size() < pageSize) {
        arrFetchedMessage_ = page + (arrFetchedMessage_ ? *arrFetchedMessage_ : QList<LuvoXMPPMessageObjectPtr>());
        fetchServerMessageFromGroupSinceCount(group, oldest->timestamp,
                                              std::min(pageSize - int(arrFetchedMessage_->size()), gap));
        return;
    }
    const qsizetype excess = gathered + page.size() - pageSize;
    if (excess > 0)
        page.remove(0, excess);
    deliverPage(page + (arrFetchedMessage_ ? *arrFetchedMessage_ : QList<LuvoXMPPMessageObjectPtr>()));
}

void LuvoXMPPManager::fetchServerMessageFromGroupSinceCount(int group, double since, int count)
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
    connection_.sendIq(this, request, handle,
                       [handle](const LuvoXMPPRequest::Failure& failure) { handle(failure.reply); });
}

// `reply` is the answer of any type, null when none came in time.
void LuvoXMPPManager::handleFetchServerMessageFromGroup(const XmlElementPtr& reply, quint64 generation)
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
    QPointer<LuvoXMPPManager> guard(this);
    xmppStorage_.handleFetchedMessageUserCompletion(
        items, userId(), [guard, generation](const LuvoXMPPCoreDataStorage::MessageList& stored, bool ok) {
            if (!guard || generation != guard->pageGeneration_)
                return;
            LuvoXMPPManager* m = guard.data();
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
            m->fetchPage(stored.first()->groupId, stored.first()->timestamp, generation);
        });
}

// ---- Summary ----------------------------------------------------------------------------------------------

void LuvoXMPPManager::fetchMostRecentMessages()
{
    QPointer<LuvoXMPPManager> guard(this);
    xmppStorage_.fetchMostRecentMessageGroupsCompletion(
        userId(), arrGroupRecords_, [guard](const QList<LuvoXMPPGroupMostRecentMessageObjectPtr>& rows) {
            if (LuvoXMPPManager* m = guard.data())
                m->raise([m, rows](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidFetchMostRecentMsg(m, rows); });
        });
}

// ---- Applications -------------------------------------------------------------------------------------------

QList<int> LuvoXMPPManager::ownedGroups() const
{
    QList<int> owned;
    for (const auto& g : groupList_) {
        if (g->isOwner)
            owned.append(g->groupID);
    }
    return owned;
}

void LuvoXMPPManager::fetchJoinGroupApplications(int page)
{
    QPointer<LuvoXMPPManager> guard(this);
    xmppStorage_.fetchJoinGroupApplicationsPageCompletion(
        ownedGroups(), page, [guard](const std::optional<QList<LuvoXMPPApplyMessageObjectPtr>>& rows) {
            if (LuvoXMPPManager* m = guard.data())
                m->raise([m, rows](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidFetchApplyMsg(m, rows); });
        });
}

void LuvoXMPPManager::resetUnreadApplictionCount()
{
    xmppStorage_.resetUnreadApplicationCount(ownedGroups());
}

void LuvoXMPPManager::deleteAllApplications()
{
    xmppStorage_.deleteAllApplications(ownedGroups());
}

void LuvoXMPPManager::deleteApplication(const LuvoXMPPApplyMessageObjectPtr& application)
{
    xmppStorage_.deleteApplication(application);
}

// ---- Unread counts and clearing ---------------------------------------------------------------------------

void LuvoXMPPManager::setViewingGroup(int groupId)
{
    viewingGroupID_ = groupId;
    if (groupId >= 1)
        xmppStorage_.resetUnreadMessageCountGroup(userId(), groupId);
}

void LuvoXMPPManager::resetUnreadMessageCount(int groupId)
{
    xmppStorage_.resetUnreadMessageCountGroup(userId(), groupId);
}

void LuvoXMPPManager::deleteAllMessages(int groupId)
{
    xmppStorage_.resetUnreadMessageCountGroup(userId(), groupId);
    xmppStorage_.deleteAllMessagesGroup(userId(), groupId);
}

void LuvoXMPPManager::setAudioPlayed(const LuvoXMPPMessageObjectPtr& message)
{
    xmppStorage_.setAudioPlayed(message);
}
