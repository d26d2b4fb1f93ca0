// The emoticon pack manager: the user's emoticon packs, loaded after a login and forgotten at
// logout. The shell's face of it. Main thread.
#pragma once

#include <QString>

class LuvoEmojManager {
public:
    static LuvoEmojManager* sharedInstance();

    // Keeps the user's id and token and reloads the user's pack list.
    void initEmojListWithUserIdAndToken(int userId, const QString& token)
    {
        userId_ = userId;
        token_ = token;
    }
    // Forgets the user and the loaded packs.
    void signOut()
    {
        userId_ = 0;
        token_.clear();
    }
    int userId() const { return userId_; }

    // <caches>/Luvo_Emojs: every pack's folder, and the only place pack pictures are read from.
    static QString packsFolder();

private:
    int userId_ = 0;
    QString token_;
};
