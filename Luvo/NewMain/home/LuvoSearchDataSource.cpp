#include "Luvo/NewMain/home/LuvoSearchDataSource.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "platform/user_defaults.h"

namespace {

QVariantList listOf(const QStringList& strings)
{
    QVariantList list;
    for (const QString& text : strings)
        list << text;
    return list;
}

QStringList stringsOf(const QVariant& value)
{
    QStringList strings;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() == QMetaType::QString)
            strings << item.toString();
    }
    return strings;
}

} // namespace

LuvoSearchDataSource::LuvoSearchDataSource(QObject* parent) : QObject(parent)
{
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    history_ = stringsOf(defaults.objectForKey(kHistoryKey)).mid(0, kMaxHistory);
    hotWords_ = stringsOf(defaults.objectForKey(kHotWordKey));
}

void LuvoSearchDataSource::saveSearchHistoryRecord() const
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObjectForKey(listOf(history_), kHistoryKey);
    defaults.synchronize();
}

QList<int> LuvoSearchDataSource::addSearchHistoryRecord(const QString& text)
{
    QList<int> removed;
    history_.prepend(text);
    for (int i = 1; i < history_.size();) {
        if (history_[i] == text) {
            history_.removeAt(i);
            removed << i;
        } else {
            ++i;
        }
    }
    if (history_.size() > kMaxHistory) {
        history_.removeAt(kMaxHistory);
        removed << kMaxHistory;
    }
    saveSearchHistoryRecord();
    return removed;
}

void LuvoSearchDataSource::removeSearchHistoryRecord(int index)
{
    if (index < 0 || index >= history_.size())
        return;
    history_.removeAt(index);
    saveSearchHistoryRecord();
}

void LuvoSearchDataSource::removeAllSearchHistoryRecord()
{
    history_.clear();
    saveSearchHistoryRecord();
}

void LuvoSearchDataSource::fetchHotWordFromServer(std::function<void()> changed)
{
    LuvoRequest::send(this, std::make_shared<HttpRequestHotWordsParam>(),
                      [this, changed](const HttpResponseResult&, const QVariantMap& reply) {
                          hotWords_ = stringsOf(reply.value(QStringLiteral("hotWords")));
                          UserDefaults& defaults = UserDefaults::standardUserDefaults();
                          defaults.setObjectForKey(listOf(hotWords_), kHotWordKey);
                          defaults.synchronize();
                          if (changed)
                              changed();
                      });
}

void LuvoSearchDataSource::searchOnServer(const QString& text, std::function<void()> done)
{
    const int serial = ++serial_;
    results_.clear();
    auto param = std::make_shared<HttpRequestSearchParam>();
    param->fuzzyString = text;
    LuvoRequest::send(
        this, param,
        [this, serial, done](const HttpResponseResult&, const QVariantMap& reply) {
            if (serial != serial_)
                return; // a later search is under way
            results_ = recordsOf<UserInfo>(reply.value(QStringLiteral("roomList")).toList());
            done();
        },
        [this, serial, done](const LuvoRequest::Failure&) {
            if (serial != serial_)
                return;
            results_.clear();
            done();
        });
}
