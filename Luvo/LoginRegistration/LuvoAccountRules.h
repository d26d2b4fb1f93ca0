// The rules the password and login-name forms share, and the account name the stored login is
// built from.
#pragma once

#include <QString>

namespace LuvoAccountRules {

inline constexpr int kMinPasswordLength = 6;
inline constexpr int kMaxPasswordLength = 16;
inline constexpr int kMinNameLength = 3;
inline constexpr int kMaxNameLength = 16;

// A typed replacement the forms refuse: exactly one space or one line feed.
bool isRefusedInput(const QString& replacement);
// `text` with `replacement` put in place of [location, location + length).
QString replaced(const QString& text, int location, int length, const QString& replacement);
// The message key for a password the forms refuse on confirm (digits only, letters only), else
// null.
QString passwordRefusal(const QString& password);
// A login name the rename form can confirm: 3 to 16 characters, not digits only.
bool isAcceptableLoginName(const QString& name);
// The name the logged-in account's credential is built from: "UserIdentity", else the current
// user's decimal id; null when neither is known.
QString currentAccountName();

} // namespace LuvoAccountRules
