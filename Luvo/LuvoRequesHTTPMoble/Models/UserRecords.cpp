#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "platform/clock.h"

#include <QVariantMap>

namespace {

const QString kPropIdKey = QStringLiteral("propId");

// Whether some entry of `props` (objects carrying "propId") has one of the ids; in list order,
// the first match ends the search.
bool hasProp(const QVariantList& props, std::initializer_list<int> ids)
{
    for (const QVariant& entry : props) {
        const int propId = jsonInt(entry.toMap().value(kPropIdKey));
        for (int id : ids) {
            if (propId == id)
                return true;
        }
    }
    return false;
}

} // namespace

bool UserInfo::isValidQQVip() const
{
    return double(Clock::now()) / 1000.0 < qqVipExpireTime;
}

std::shared_ptr<LuckyIdInfo> UserInfo::validId() const
{
    if (m_validId.typeId() == QMetaType::QVariantMap) {
        auto info = std::make_shared<LuckyIdInfo>();
        setJSONObjectValue(m_validId.toMap(), *info);
        m_validId = recordVariant(info);
        return info;
    }
    // Anything else the server may have put there (a number, a text) is no lucky number.
    return recordCast<LuckyIdInfo>(m_validId);
}

void UserInfo::setValidId(std::shared_ptr<LuckyIdInfo> info)
{
    m_validId = info ? recordVariant(std::move(info)) : QVariant();
}

bool MeInfo::isSuperVip() const
{
    return hasProp(props, {kPropIdSuperVip});
}

bool MeInfo::isVip() const
{
    return hasProp(props, {kPropIdSuperVip, kPropIdVip});
}

void MeInfo::updateProps(int propId)
{
    for (const QVariant& entry : props) {
        if (jsonInt(entry.toMap().value(kPropIdKey)) == propId)
            return;
    }
    props.append(QVariantMap{{kPropIdKey, propId}});
}
