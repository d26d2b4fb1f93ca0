// A system notice (joined, quit, removed, dismissed). Its text names the member by id until the
// member's nickname is known; from then on it is final.
#pragma once

#include "Luvo/GroupChat/JyBaseChatRecord.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPMessageObject.h"

class JySystemRecord : public JyBaseChatRecord {
public:
    JySystemRecord(double timeStamp, int userId, LuvoXMPPMessageObjectPtr msgObj);
    Kind kind() const override { return Kind::System; }

    const LuvoXMPPMessageObjectPtr& msgObj() const { return msgObj_; }
    const QString& strContent() const { return strContent_; }
    // The notice for `nickname` (the sender's id when null); a nickname makes the text final.
    void setStrContent(const QString& nickname);

private:
    LuvoXMPPMessageObjectPtr msgObj_;
    QString strContent_;
};
