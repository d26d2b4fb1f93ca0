#include "Luvo/LoginRegistration/LuvoAccountRules.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/LuvoStoredLogin.h"

#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/CommonTools/StringAdditions.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "platform/text_key.h"

namespace LuvoAccountRules {

bool isRefusedInput(const QString& replacement)
{
    return replacement == QLatin1String(" ") || replacement == QLatin1String("\n");
}

QString replaced(const QString& text, int location, int length, const QString& replacement)
{
    QString result = text;
    return result.replace(location, length, replacement);
}

QString passwordRefusal(const QString& password)
{
    if (LuvoTools::isPureNumberWithText(password))
        return textKey(QStringLiteral("Password cannot be pure Numbers"));
    if (LuvoTools::isPureEnglishWithText(password))
        return textKey(QStringLiteral("Password cannot be pure English"));
    return {};
}

bool isAcceptableLoginName(const QString& name)
{
    return name.size() >= kMinNameLength && name.size() <= kMaxNameLength && !StringAdditions::isDigitSymbol(name);
}

QString currentAccountName()
{
    const QString identity = LuvoStoredLogin::userIdentity();
    if (!identity.isEmpty())
        return identity;
    LuvoAccountEntryPoints* app = LuvoAccountEntryPoints::shared();
    const auto user = app ? app->userDetailInfo() : nullptr;
    return user && user->userId > 0 ? QString::number(user->userId) : QString();
}

} // namespace LuvoAccountRules
