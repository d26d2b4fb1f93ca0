#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

LuvoXMPPManager* LuvoXMPPManager::sharedInstance()
{
    static LuvoXMPPManager* manager = new LuvoXMPPManager;
    return manager;
}

void LuvoXMPPManager::loginWithUserIDAndToken(int userId, const QString& token)
{
    if (userId <= 0 || token.isEmpty())
        return;
    userId_ = userId;
    token_ = token;
    connected_ = true;
    ++connects_;
}

void LuvoXMPPManager::reconnect()
{
    if (connected_)
        return;
    loginWithUserIDAndToken(userId_, token_);
}

void LuvoXMPPManager::signOut()
{
    connected_ = false;
}

void LuvoXMPPManager::addDelegate(QObject* delegate)
{
    delegates_.emplace_back(delegate);
}
