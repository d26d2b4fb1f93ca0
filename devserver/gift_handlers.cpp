/*
 * Turns the gift seed into pictures and replies: the versioned list, the stock and the ranking
 * come from one mutex-guarded state. load fills the seed and the picture table; install then
 * registers a path per picture and handlers that share the state, so a later setter call shows in
 * the next reply. load has to come before install, because the picture paths are taken from the
 * table as it stands then. The animated pictures are encoded here: generatedGif paints colour
 * indices, lzwFrame codes them and BitWriter packs the codes into bytes.
 */
#include "devserver/gift_handlers.h"

#include "devserver/extra_handlers_http.h"
#include "devserver/hall_handlers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>

#include <map>
#include <mutex>

namespace luvo::devserver {

namespace {

// These names form the second half of the picture keys, so they must agree with the suffixes the
// gift list reply hands out.
const char* const kGiftFiles[] = {"icon.png", "small.png", "anim.gif"};

// Appends `code` of `width` bits to a GIF's least-significant-bit-first stream.
struct BitWriter {
    QByteArray bytes;
    quint32 buffer = 0;
    int count = 0;
    // Fewer than 8 bits stay pending between calls. Codes 4, 1 and 5 at 3 bits each add up to
    // 0x14C: byte 0x4C goes out and one bit, 1, waits.
    void put(int code, int width)
    {
        buffer |= quint32(code) << count;
        count += width;
        while (count >= 8) {
            bytes.append(char(buffer & 0xFF));
            buffer >>= 8;
            count -= 8;
        }
    }
    // Pads the last partial byte with zero bits; without it the tail of the end code could be
    // lost.
    void flush()
    {
        if (count > 0)
            bytes.append(char(buffer & 0xFF));
        buffer = 0;
        count = 0;
    }
};

// One frame's LZW data, with a clear code before every pixel so the code width stays 3 bits.
QByteArray lzwFrame(const std::vector<quint8>& pixels)
{
    // With a minimum code size of 2, codes 0 to 3 are colours, so a pixel above 3 would be read as
    // a control or table code.
    constexpr int kClear = 4, kEnd = 5, kWidth = 3;
    BitWriter writer;
    // A decoder adds no table entry for the first code after a clear, so its table never grows.
    // The price is 6 bits a pixel: a 48 x 48 frame takes 2304 * 6 + 3 bits, or 1729 bytes.
    for (quint8 pixel : pixels) {
        writer.put(kClear, kWidth);
        writer.put(pixel, kWidth);
    }
    writer.put(kEnd, kWidth);
    writer.flush();
    QByteArray out(1, char(2)); // minimum code size
    // A sub-block states its length in one byte, hence at most 255 data bytes; 1729 bytes make six
    // full blocks and one of 199.
    for (qsizetype at = 0; at < writer.bytes.size(); at += 255) {
        const QByteArray block = writer.bytes.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    // A zero-length block ends the frame's data.
    out.append(char(0));
    return out;
}

void appendLe16(QByteArray& out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// Works on copies, so the seed keeps its placeholder. Only strings directly in a gift are
// expanded; nested objects and arrays pass through as they are.
QJsonArray giftsOf(const QJsonArray& seed, const QString& base)
{
    QJsonArray out;
    for (const QJsonValue& value : seed) {
        QJsonObject gift = value.toObject();
        for (auto it = gift.begin(); it != gift.end(); ++it) {
            if (it.value().isString())
                it.value() = it.value().toString().replace(QLatin1String("{base}"), base);
        }
        out.append(gift);
    }
    return out;
}

} // namespace

// The same seed and size give the same bytes every time. Both sizes must fit in 16 bits, as the
// format stores them that way.
QByteArray generatedGif(const QString& seed, int width, int height)
{
    const QByteArray hash = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Md5);
    QByteArray out("GIF89a");
    appendLe16(out, width);
    appendLe16(out, height);
    out.append(char(0x81)); // a global table of 4 colours
    out.append(char(0));
    out.append(char(0));
    // Colour 0 is white; the other three take hash bytes 3 to 11, each mapped to 64..255, so a
    // byte of 200 becomes 64 + 8 = 72.
    for (int i = 0; i < 12; ++i)
        out.append(char(i < 3 ? 255 : 64 + quint8(hash[i]) % 192));
    // Loops for ever.
    out.append(QByteArray::fromHex("21FF0B"
                                   "4E45545343415045322E30"
                                   "0301000000"));
    for (int frame = 0; frame < 2; ++frame) {
        out.append(QByteArray::fromHex("21F904"));
        out.append(char(0));
        appendLe16(out, 30); // 0.3 s
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2C));
        appendLe16(out, 0);
        appendLe16(out, 0);
        appendLe16(out, width);
        appendLe16(out, height);
        out.append(char(0));
        std::vector<quint8> pixels(size_t(width) * size_t(height));
        // Diagonal stripes 4 pixels wide in colours 1 to 3, shifted by one stripe in the second
        // frame: the pixel at (3, 2) is 1 + 5 / 4 = 2 first, then 1 + 9 / 4 = 3.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] = quint8(1 + ((x + y + frame * 4) / 4) % 3);
        out.append(lzwFrame(pixels));
    }
    out.append(char(0x3B));
    return out;
}

// Held by the service and by each installed frame and ranking handler, so those can answer after
// the service object is gone. The mutex guards every other field.
struct GiftService::State {
    mutable std::mutex mutex;
    QJsonArray seed; // gifts.json, "{base}" unexpanded
    double version = 3;
    QJsonArray stock;
    std::map<QString, ConditionalFile> files; // "<giftId>/<file>"
};

GiftService::GiftService() : state_(std::make_shared<State>())
{}

// On failure `error` is written, so it must not be null, and the state is left as it was.
bool GiftService::load(const QString& dir, QString* error)
{
    QFile file(dir + QLatin1String("/gifts.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.fileName() + QLatin1String(": ") + file.errorString();
        return false;
    }
    // Reads at most 1 MiB; a longer file is cut off, fails to parse and ends in the error below.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(1 << 20));
    if (!doc.object().value(QLatin1String("gifts")).isArray()) {
        *error = file.fileName() + QLatin1String(": no \"gifts\" list");
        return false;
    }
    std::lock_guard lock(state_->mutex);
    state_->seed = doc.object().value(QLatin1String("gifts")).toArray();
    for (const QJsonValue& gift : std::as_const(state_->seed)) {
        // A giftId that is missing or not a number becomes 0, giving keys such as "0/icon.png".
        const QString id = QString::number(gift.toObject().value(QLatin1String("giftId")).toInt());
        for (const char* name : kGiftFiles) {
            const QString fileName = QString::fromLatin1(name);
            const QString key = id + QLatin1Char('/') + fileName;
            // The quoted key and a fixed date are the validators, so they stay the same from one
            // run to the next.
            ConditionalFile picture;
            if (fileName.endsWith(QLatin1String(".gif")))
                picture.set(generatedGif(key, 48, 48), "\"" + key.toLatin1() + "\"", "Sat, 12 Dec 2026 10:00:00 GMT",
                            "image/gif");
            else
                picture.set(generatedPicture(key, fileName == QLatin1String("icon.png") ? 60 : 24,
                                             fileName == QLatin1String("icon.png") ? 60 : 24),
                            "\"" + key.toLatin1() + "\"", "Sat, 12 Dec 2026 10:00:00 GMT", "image/bmp");
            // emplace keeps the entry already there, so a repeated giftId uses the first picture.
            state_->files.emplace(key, picture);
        }
    }
    return true;
}

// Const because only the shared state changes, not the pointer to it. A client holding the former
// number gets the full list at its next request.
void GiftService::setGiftVersion(double version) const
{
    std::lock_guard lock(state_->mutex);
    state_->version = version;
}

// The array is sent as given; "{base}" is not expanded in it.
void GiftService::setStock(const QJsonArray& stock) const
{
    std::lock_guard lock(state_->mutex);
    state_->stock = stock;
}

// An unknown gift or file gives 0, the same as a picture not yet sent.
int GiftService::bodiesSent(const QString& giftId, const QString& file) const
{
    std::lock_guard lock(state_->mutex);
    const auto it = state_->files.find(giftId + QLatin1Char('/') + file);
    return it == state_->files.end() ? 0 : it->second.bodiesSent();
}

void GiftService::install(DevServer& server) const
{
    // The port is read once here, and the handlers keep the resulting address.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    const std::shared_ptr<State> state = state_;
    {
        std::lock_guard lock(state->mutex);
        for (const auto& [key, file] : state->files)
            server.handlePath(QLatin1String(kGiftPicturePrefix) + QLatin1Char('/') + key, file.handler());
    }

    // The list travels only when the client's stored version is not the current one.
    server.handleFrame(kMsgGiftList, [state, base](const RoomFrame&, const QJsonObject& json) {
        std::lock_guard lock(state->mutex);
        QJsonObject reply{{QStringLiteral("MsgTag"), kMsgGiftList}, {QStringLiteral("giftVersion"), state->version}};
        // A request without giftVersion counts as 0, so with version 3 it gets the list. A client
        // sending 3 gets only the tag and the version.
        if (json.value(QLatin1String("giftVersion")).toDouble() != state->version) {
            // The gift's id goes between prefix and suffix: ".../gift/" + "1001" + "/icon.png"
            // matches a path registered above.
            const QString prefix = base + QLatin1String(kGiftPicturePrefix) + QLatin1Char('/');
            reply.insert(QStringLiteral("giftListResourceURL"),
                         QJsonObject{{QStringLiteral("iphoneIcon_preURL"), prefix},
                                     {QStringLiteral("iphoneIcon_sufURL"), QStringLiteral("/icon.png")},
                                     {QStringLiteral("iphoneSmallIcon_preURL"), prefix},
                                     {QStringLiteral("iphoneSmallIcon_sufURL"), QStringLiteral("/small.png")},
                                     {QStringLiteral("iphoneGif_preURL"), prefix},
                                     {QStringLiteral("iphoneGif_sufURL"), QStringLiteral("/anim.gif")},
                                     {QStringLiteral("iphoneZip_preURL"), prefix},
                                     {QStringLiteral("iphoneZip_sufURL"), QStringLiteral("/anim.zip")}});
            reply.insert(QStringLiteral("giftList"), giftsOf(state->seed, base));
        }
        return QStringList{QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))};
    });

    server.handleFrame(kMsgStoreGiftList, [state](const RoomFrame&, const QJsonObject&) {
        std::lock_guard lock(state->mutex);
        const QJsonObject reply{{QStringLiteral("MsgTag"), kMsgStoreGiftList},
                                {QStringLiteral("giftList"), state->stock}};
        return QStringList{QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))};
    });

    // The week's ranking of any host: one row per seed gift, places and counts made from its order.
    server.handleFunc(QLatin1String(kFuncGiftRankList), [state, base](const Request&) {
        std::lock_guard lock(state->mutex);
        QJsonArray rows;
        int index = 0;
        // The expanded copy is used so that the icon addresses in the rows are complete.
        for (const QJsonValue& value : giftsOf(state->seed, base)) {
            const QJsonObject gift = value.toObject();
            // Places go 1, 3, 5: the first gift has total 120 and needMore 0, the second has place
            // 3, level 2, total 103 and needMore 8.
            const int ranking = 1 + index * 2;
            rows.append(QJsonObject{{QStringLiteral("iphoneIcon"), gift.value(QLatin1String("iphoneIcon"))},
                                    {QStringLiteral("giftName"), gift.value(QLatin1String("giftName"))},
                                    {QStringLiteral("ranking"), ranking},
                                    {QStringLiteral("giftLevel"), 1 + index % 3},
                                    {QStringLiteral("total"), 120 - index * 17},
                                    {QStringLiteral("needMore"), ranking == 1 ? 0 : 5 + index * 3}});
            ++index;
        }
        return Reply::success({{QStringLiteral("userGiftRankingList"), rows}});
    });
}

} // namespace luvo::devserver
