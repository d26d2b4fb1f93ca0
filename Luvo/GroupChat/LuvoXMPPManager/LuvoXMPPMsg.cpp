#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPMsg.h"

#include "platform/xmpp/xmpp_jid.h"

void LuvoXMPPMsg::initWithMsg(const XmlElementPtr& stanza)
{
    if (!stanza)
        return;
    to = XmppJID::jidWithString(stanza->attributeStringValue(QStringLiteral("to"))).user();
    from = XmppJID::jidWithString(stanza->attributeStringValue(QStringLiteral("from"))).user();
}
