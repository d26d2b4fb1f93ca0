// The stored login that lets the next start log the user in again: its type in the user default
// "otherLoginType" (non-zero: a user is stored), the scrambled credential "LoginUserInfo" and an
// outside-platform account id "otherLoginUuid" in the secret store, the account name
// "UserIdentity" (and the older "username") in user defaults, and the user's "areaId".
// Credentials that earlier versions left in user defaults move to the secret store the first
// time they are read. Main thread.
#pragma once

#include <QString>

namespace LuvoStoredLogin {

inline constexpr int kLoginTypeNone = 0;
inline constexpr int kLoginTypeAccount = -2;

// -2, -3 and -4: a name and password.
bool isAccountLoginType(int loginType);

int loginType();
// Null when none is stored.
QString loginUserInfo();
QString otherLoginUuid();
QString userIdentity();

// Writes the type and credential, and the account name when one is given (null: unchanged).
void store(int loginType, const QString& loginUserInfo, const QString& userIdentity = {});
void storeArea(int area);

} // namespace LuvoStoredLogin
