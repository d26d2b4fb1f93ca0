#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPMessageObject.h"

#include "platform/string_table.h"

namespace {

// The leading decimal integer of a text ("120.5" -> 120), 0 without one.
int leadingInt(const QString& text)
{
    qsizetype end = 0;
    const QString t = text.trimmed();
    if (end < t.size() && (t[end] == u'-' || t[end] == u'+'))
        ++end;
    while (end < t.size() && t[end].isDigit())
        ++end;
    return t.left(end).toInt();
}

} // namespace

void LuvoXMPPMessageObject::setBodyStr(const QString& text)
{
    bodyStr_ = text;
    body_ = XmlElement::parse(text.toUtf8());
    parsed_ = true;
}

XmlElementPtr LuvoXMPPMessageObject::body() const
{
    if (!parsed_) {
        body_ = bodyStr_.isEmpty() ? nullptr : XmlElement::parse(bodyStr_.toUtf8());
        parsed_ = true;
    }
    return body_;
}

void LuvoXMPPMessageObject::setBody(const XmlElementPtr& body)
{
    body_ = body;
    parsed_ = true;
    bodyStr_ = body ? QString::fromUtf8(body->XMLString()) : QString();
}

XmlElementPtr LuvoXMPPMessageObject::child(const char* name) const
{
    const XmlElementPtr b = body();
    return b ? b->elementForName(QString::fromLatin1(name)) : nullptr;
}

QString LuvoXMPPMessageObject::childText(const char* name) const
{
    const XmlElementPtr e = child(name);
    return e ? e->stringValue() : QString();
}

QString LuvoXMPPMessageObject::msgId() const
{
    return childText("msgid");
}
uint LuvoXMPPMessageObject::msgType() const
{
    return uint(std::max(0, leadingInt(childText("msgtype"))));
}
QString LuvoXMPPMessageObject::text() const
{
    return childText("txt");
}
QString LuvoXMPPMessageObject::thumbUrl() const
{
    return childText("thumburl");
}
QString LuvoXMPPMessageObject::largeUrl() const
{
    return childText("largeurl");
}
QString LuvoXMPPMessageObject::originalUrl() const
{
    return childText("originalurl");
}
int LuvoXMPPMessageObject::duration() const
{
    return leadingInt(childText("duration"));
}
QString LuvoXMPPMessageObject::audioUrl() const
{
    return childText("audiourl");
}
bool LuvoXMPPMessageObject::isAudioPlayed() const
{
    return leadingInt(childText("played")) == 1;
}
QString LuvoXMPPMessageObject::getGifName() const
{
    return childText("gifName");
}
int LuvoXMPPMessageObject::getFacePackId() const
{
    return leadingInt(childText("facePackId"));
}

QSizeF LuvoXMPPMessageObject::originalSize() const
{
    if (!body())
        return {};
    return QSizeF(leadingInt(childText("width")), leadingInt(childText("height")));
}

QString LuvoXMPPMessageObject::systemNotice(const QString& name) const
{
    if (!body())
        return {};
    const QString reason = childText("reason");
    // The store is the logged-in user's: a notice about its account is about the current user.
    const bool aboutMe = userId == accountId;
    const QString who = name.isNull() ? QString::number(userId) : name;
    if (reason == u"kick")
        return localizedString(QStringLiteral("%@ remove group"))
            .replace(QStringLiteral("%@"), aboutMe ? localizedString(QStringLiteral("You")) : who);
    if (reason == u"quit")
        return localizedString(QStringLiteral("%@ qiut group")).replace(QStringLiteral("%@"), who);
    if (reason == u"in") {
        if (!aboutMe)
            return localizedString(QStringLiteral("%@ join group")).replace(QStringLiteral("%@"), who);
        return localizedString(leadingInt(childText("owner")) == 1 ? QStringLiteral("Owner join group")
                                                                   : QStringLiteral("I join group"));
    }
    if (reason == u"destroy")
        return localizedString(QStringLiteral("Dismiss group"));
    return reason;
}
