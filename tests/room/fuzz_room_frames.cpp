// What the room's socket reads from the server: each text frame parsed as JSON as the connection
// does, its tag and fields read with the mapping's accessors, routed through the dispatch table,
// and mapped into a record of every field kind, which is then written back as JSON.
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/RoomChannel/RoomFrameDispatcher.h"

#include <QCoreApplication>
#include <QObject>

#include <cstddef>
#include <cstdint>

namespace {

class FrameRecord : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, MsgTag)
    LUVO_FIELD(qint64, userId)
    LUVO_FIELD(bool, isVip)
    LUVO_FIELD(double, money)
    LUVO_FIELD(float, scale)
    LUVO_FIELD(QString, content)
    LUVO_FIELD(QVariantList, list)
    LUVO_FIELD(QStringList, names)
    LUVO_FIELD(QVariantMap, extra)
    LUVO_FIELD(QVariant, raw)
};

void readValues(const QVariant& value, int depth)
{
    if (depth > 64)
        return;
    jsonInt(value);
    jsonInt64(value);
    jsonDouble(value);
    jsonBool(value);
    isJSONNull(value);
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            readValues(replaceNSNull(it.value()), depth + 1);
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& entry : value.toList())
            readValues(entry, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The connection drops frames over a megabyte before parsing them.
    if (size > 1024 * 1024)
        return 0;
    static QObject owner;
    static RoomFrameDispatcher dispatcher = [] {
        RoomFrameDispatcher d;
        const auto handler = [](int, const QVariantMap& frame) {
            FrameRecord record;
            setJSONObjectValue(frame, record);
            record.getJSONString();
        };
        d.onTag(&owner, 10010299, handler);
        d.onTagRange(&owner, 10010200, 10010298, handler);
        d.onModType(&owner, 3, handler);
        d.setFallback(&owner, handler);
        return d;
    }();
    const QVariant json = JSONValue(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    readValues(json, 0);
    if (json.typeId() == QMetaType::QVariantMap) {
        const QVariantMap frame = json.toMap();
        dispatcher.dispatch(jsonInt(frame.value(QStringLiteral("MsgTag"))), frame);
    }
    return 0;
}

#include "fuzz_room_frames.moc"
