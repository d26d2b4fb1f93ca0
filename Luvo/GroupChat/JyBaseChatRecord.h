// The in-memory model of one row of a group's message table: one message of the user, one of
// another member, or a system notice. The table owns the records (shared pointers); cells hold
// them weakly. Times are seconds since 1970 (the store keeps milliseconds; callers divide).
#pragma once

#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <memory>

// eStatus values.
enum JyChatStatus {
    JyChatStatusSent = 0,
    JyChatStatusSending = 1,   // own text and own GIF
    JyChatStatusUploading = 2, // own image and own voice
    JyChatStatusWaiting = 3,   // handed to the group service, echo awaited
    JyChatStatusFailed = 4,
    JyChatStatusSomeone = 5, // another member's message; never changes
    JyChatStatusSystem = 6,  // a system notice; never changes
};

class JyBaseChatRecord {
public:
    enum class Kind { Text, Image, Voice, Gif, System };

    JyBaseChatRecord(double timeStamp, int userId) : timeStamp_(timeStamp), userId_(userId) {}
    virtual ~JyBaseChatRecord() = default;

    virtual Kind kind() const = 0;
    // An own text, image or voice record: counted by the send monitor.
    virtual int* monitorCounter() { return nullptr; }

    bool onCell() const { return onCell_; }
    void setOnCell(bool onCell) { onCell_ = onCell; }
    const QString& msgID() const { return msgID_; }
    void setMsgID(const QString& msgID) { msgID_ = msgID; }
    int userId() const { return userId_; }
    int eStatus() const { return eStatus_; }
    void setEStatus(int status) { eStatus_ = status; }
    double timeStamp() const { return timeStamp_; }
    void setTimeStamp(double timeStamp) { timeStamp_ = timeStamp; }
    QSizeF contentSize() const { return contentSize_; }
    void setContentSize(const QSizeF& size) { contentSize_ = size; }

    // The current user's id, 0 without one.
    static int currentUserId();

private:
    bool onCell_ = false;
    QString msgID_;
    double timeStamp_;
    int userId_;
    int eStatus_ = JyChatStatusSent;
    QSizeF contentSize_;
};
using JyChatRecordPtr = std::shared_ptr<JyBaseChatRecord>;

// The sender's details on other members' records and on GIF records, changed only by padInfo.
class JySenderDetails {
public:
    explicit JySenderDetails(int gender, QString nickname) : gender_(gender), strNickname_(std::move(nickname)) {}

    int gender() const { return gender_; }
    const QString& strHeadIcon() const { return strHeadIcon_; }
    const QString& strNickname() const { return strNickname_; }
    // Each of "gender" (1 male, anything else 0), "headicon" and "nickname" that is present
    // replaces its field; absent keys leave theirs.
    void padInfo(const QVariantMap& info);

protected:
    int gender_;
    QString strHeadIcon_;
    QString strNickname_;
};
