/*
 * Splits an address text at its separators and joins the parts again, leaving out the separator of
 * an empty user or resource.
 */
#include "platform/xmpp/xmpp_jid.h"

XmppJID::XmppJID(QString user, QString domain, QString resource)
    : user_(std::move(user)), domain_(std::move(domain)), resource_(std::move(resource))
{}

XmppJID XmppJID::jidWithString(const QString& text)
{
    QString rest = text;
    QString resource;
    // The resource goes first, so an '@' inside it is left alone: "a@b/c@d" gives a, b and "c@d".
    const qsizetype slash = rest.indexOf(u'/');
    if (slash >= 0) {
        resource = rest.mid(slash + 1);
        rest.truncate(slash);
    }
    const qsizetype at = rest.indexOf(u'@');
    if (at >= 0)
        return XmppJID(rest.left(at), rest.mid(at + 1), resource);
    return XmppJID(QString(), rest, resource);
}

QString XmppJID::bare() const
{
    return user_.isEmpty() ? domain_ : user_ + u'@' + domain_;
}

QString XmppJID::full() const
{
    return resource_.isEmpty() ? bare() : bare() + u'/' + resource_;
}
