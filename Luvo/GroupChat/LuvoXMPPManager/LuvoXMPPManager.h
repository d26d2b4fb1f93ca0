// The group-chat client: one shared XMPP client that logs in with the user's id and token. This
// is the face the shell uses: log in, reconnect, sign out, register a delegate, poll the newest
// messages. Main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

// A group.
class LuvoXMPPGroupObject {
public:
    qint64 groupID = 0;
    QString name;
};

class LuvoXMPPManager : public QObject {
    Q_OBJECT
public:
    static LuvoXMPPManager* sharedInstance();

    // With an id above 0 and a token, keeps the credentials and connects; otherwise nothing.
    void loginWithUserIDAndToken(int userId, const QString& token);
    // Logs in again with the kept credentials unless connected.
    void reconnect();
    // Disconnects.
    void signOut();
    void addDelegate(QObject* delegate);
    void fetchMostRecentMessages() {}

    bool isConnected() const { return connected_; }
    int userId() const { return userId_; }
    int connectCount() const { return connects_; }

private:
    int userId_ = 0;
    QString token_;
    bool connected_ = false;
    int connects_ = 0;
    std::vector<QPointer<QObject>> delegates_;
};
