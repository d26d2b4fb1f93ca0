#include "devserver/areas/account_handlers.h"

#include "devserver/core/default_handlers.h"
#include "devserver/core/endpoints.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace luvo::devserver {

namespace {

constexpr int kBlockBytes = 12;
constexpr int kKeyBits = 64;

struct EncoderSettings {
    QByteArray permutationKey;
    QByteArray signatureSuffix;
    QByteArray scramblingAlphabet;
    QByteArray signatureAlphabet;
    quint8 firstBlockSeed = 0;
    quint32 scheduleStart[2] = {0, 0};
    bool valid() const
    {
        return permutationKey.size() == 8 && signatureSuffix.size() == 16 && scramblingAlphabet.size() == 32 &&
               signatureAlphabet.size() == 32;
    }
};

int bitOf(const quint8* bytes, int n)
{
    return (bytes[n >> 3] >> (7 - (n & 7))) & 1;
}

QString toBase32(const QByteArray& bytes, const QByteArray& alphabet)
{
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (char c : bytes) {
        buffer = (buffer << 8) | quint8(c);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += QLatin1Char(alphabet[(buffer >> bits) & 31]);
        }
    }
    if (bits > 0)
        out += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

std::optional<QByteArray> fromBase32(const QString& text, const QByteArray& alphabet)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (QChar c : text) {
        const qsizetype value = c.unicode() < 128 ? alphabet.indexOf(char(c.unicode())) : -1;
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out += char((buffer >> bits) & 0xff);
        }
    }
    return out;
}

// Where each bit of a scrambled block comes from: below 8 * m a data bit, else a key bit.
std::vector<int> blockOrder(int m, quint8 seed, const EncoderSettings& keys)
{
    const int dataBits = 8 * m;
    std::vector<int> order(static_cast<size_t>(dataBits));
    for (int i = 0; i < dataBits; ++i)
        order[size_t(i)] = i;
    quint32 f = keys.scheduleStart[0];
    quint32 g = keys.scheduleStart[1];
    for (int k = 0; k < kKeyBits; ++k) {
        const quint32 length = quint32(dataBits + k);
        const quint32 pos = ((f + seed) % length + seed) % length;
        order.insert(order.begin() + pos, int(length));
        const quint32 next = f + g;
        f = g;
        g = next;
    }
    return order;
}

QString scrambleWith(const QByteArray& text, const EncoderSettings& keys)
{
    if (text.size() < 8)
        return {};
    QByteArray output;
    quint8 seed = keys.firstBlockSeed;
    const auto* key = reinterpret_cast<const quint8*>(keys.permutationKey.constData());
    for (qsizetype start = 0; start < text.size(); start += kBlockBytes) {
        const int m = int(std::min<qsizetype>(kBlockBytes, text.size() - start));
        quint8 block[kBlockBytes];
        std::memcpy(block, text.constData() + start, size_t(m));
        for (int i = 0; i < m; i += 2)
            block[i] ^= seed;
        const std::vector<int> order = blockOrder(m, seed, keys);
        QByteArray out((m * 8 + kKeyBits) / 8, '\0');
        for (size_t j = 0; j < order.size(); ++j) {
            const int v = order[j];
            const int bit = v < 8 * m ? bitOf(block, v) : bitOf(key, v - 8 * m);
            out[qsizetype(j >> 3)] = char(quint8(out[qsizetype(j >> 3)]) | (bit << (7 - (j & 7))));
        }
        output += out;
        seed = quint8(out.back());
    }
    return toBase32(output, keys.scramblingAlphabet);
}

std::optional<QByteArray> unscrambleWith(const QString& scrambled, const EncoderSettings& keys)
{
    const auto bytes = fromBase32(scrambled, keys.scramblingAlphabet);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    QByteArray plain;
    quint8 seed = keys.firstBlockSeed;
    const auto* in = reinterpret_cast<const quint8*>(bytes->constData());
    qsizetype at = 0;
    while (at < bytes->size()) {
        const qsizetype left = bytes->size() - at;
        const int m = int(std::min<qsizetype>(kBlockBytes, left - 8));
        if (m < 1)
            return std::nullopt;
        const std::vector<int> order = blockOrder(m, seed, keys);
        quint8 block[kBlockBytes] = {};
        for (size_t j = 0; j < order.size(); ++j) {
            const int v = order[j];
            if (v < 8 * m && bitOf(in + at, int(j)))
                block[v >> 3] |= quint8(1 << (7 - (v & 7)));
        }
        for (int i = 0; i < m; i += 2)
            block[i] ^= seed;
        plain.append(reinterpret_cast<const char*>(block), m);
        at += m + 8;
        seed = in[at - 1];
    }
    return plain;
}

QString escapedName(const QString& name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name, "!#$&'()*+,/:;=?@[]"));
}

DevAccount accountFromJson(const QJsonObject& o)
{
    DevAccount a;
    a.userId = o.value(QStringLiteral("userId")).toInt();
    a.username = o.value(QStringLiteral("username")).toString();
    a.phoneNum = o.value(QStringLiteral("phoneNum")).toString();
    // The seed holds hashes; a clear "password" (a test's own seed) is hashed on the way in.
    if (o.contains(QStringLiteral("passwordHash")))
        a.password = StoredPassword::fromEncoded(o.value(QStringLiteral("passwordHash")).toString());
    else
        a.password = o.value(QStringLiteral("password")).toString();
    a.token = o.value(QStringLiteral("token")).toString();
    a.openPlatform = o.value(QStringLiteral("openPlatform")).toInt();
    a.uuid = o.value(QStringLiteral("uuid")).toString();
    a.area = o.value(QStringLiteral("area")).toInt();
    a.user = o.value(QStringLiteral("user")).toObject();
    return a;
}

// The names an account logs in with: its user name, its phone number and its decimal id.
QStringList loginNames(const DevAccount& a)
{
    QStringList names{QString::number(a.userId)};
    if (!a.username.isEmpty())
        names << a.username;
    if (!a.phoneNum.isEmpty())
        names << a.phoneNum;
    return names;
}

constexpr int kPasswordIterations = 20000;
constexpr char kPasswordScheme[] = "pbkdf2-sha256";

QByteArray derivedKey(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}

QJsonObject accountRecord(const DevAccount& a)
{
    QJsonObject o{{"userId", a.userId}, {"token", a.token}, {"area", a.area}, {"user", a.user}};
    if (!a.username.isEmpty())
        o.insert(QStringLiteral("username"), a.username);
    if (!a.phoneNum.isEmpty())
        o.insert(QStringLiteral("phoneNum"), a.phoneNum);
    if (!a.password.isEmpty())
        o.insert(QStringLiteral("passwordHash"), a.password.encoded());
    if (a.openPlatform) {
        o.insert(QStringLiteral("openPlatform"), a.openPlatform);
        o.insert(QStringLiteral("uuid"), a.uuid);
    }
    return o;
}

QJsonObject loginFields(const DevAccount& a)
{
    QJsonObject fields = a.user;
    fields.insert(QStringLiteral("userId"), a.userId);
    fields.insert(QStringLiteral("token"), a.token);
    fields.insert(QStringLiteral("area"), a.area);
    if (!a.phoneNum.isEmpty())
        fields.insert(QStringLiteral("phoneNum"), a.phoneNum);
    return fields;
}

bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The character at `i` (a surrogate pair read whole) and how many units it takes; an unpaired
// surrogate reads as itself, which XML does not allow.
std::pair<char32_t, qsizetype> characterAt(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
        return {QChar::surrogateToUcs4(c, text[i + 1].unicode()), 2};
    return {c, 1};
}

} // namespace

bool isXmlText(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, units] = characterAt(text, i);
        if (!isXmlCharacter(c))
            return false;
        i += units;
    }
    return true;
}

QString cleanedNickname(QStringView name)
{
    QString cleaned;
    for (qsizetype i = 0; i < name.size();) {
        const auto [c, units] = characterAt(name, i);
        if (isXmlCharacter(c)) {
            if (cleaned.size() + units > kNicknameMaxLength)
                break;
            cleaned += name.mid(i, units);
        }
        i += units;
    }
    return cleaned;
}

StoredPassword& StoredPassword::operator=(const QString& password)
{
    if (password.isEmpty()) {
        *this = StoredPassword();
        return *this;
    }
    salt_.resize(16);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt_.data()), 4);
    iterations_ = kPasswordIterations;
    hash_ = derivedKey(password, salt_, iterations_);
    return *this;
}

bool StoredPassword::matches(const QString& password) const
{
    if (hash_.isEmpty())
        return false;
    const QByteArray candidate = derivedKey(password, salt_, iterations_);
    // Every byte compared, whichever differs first.
    int difference = candidate.size() ^ hash_.size();
    for (qsizetype i = 0; i < std::min(candidate.size(), hash_.size()); ++i)
        difference |= candidate[i] ^ hash_[i];
    return difference == 0;
}

QString StoredPassword::encoded() const
{
    if (hash_.isEmpty())
        return {};
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kPasswordScheme))
        .arg(iterations_)
        .arg(QString::fromLatin1(salt_.toBase64()), QString::fromLatin1(hash_.toBase64()));
}

StoredPassword StoredPassword::fromEncoded(const QString& text)
{
    StoredPassword stored;
    const QStringList parts = text.split(u'$');
    bool ok = false;
    const int iterations = parts.value(1).toInt(&ok);
    if (parts.size() != 4 || parts[0] != QLatin1String(kPasswordScheme) || !ok || iterations < 1)
        return stored;
    stored.iterations_ = iterations;
    stored.salt_ = QByteArray::fromBase64(parts[2].toLatin1());
    stored.hash_ = QByteArray::fromBase64(parts[3].toLatin1());
    return stored;
}

struct AccountService::State {
    mutable std::mutex mutex;
    EncoderSettings keys;
    std::vector<DevAccount> accounts;
    QSet<QString> seedTokens; // the fixed tokens the seed file gives its accounts
    QJsonArray recommended;
    int nextUserId = kFirstNewUserId;
    int nextGuestId = kFirstGuestId;
    int logins = 0;
    LoginExtras loginExtras;
    Deeds deeds;
    DevServer* server = nullptr; // whose room connections a logout ends

    // The seed names the recommended users' portraits on this server ("{base}").
    QJsonArray recommendedHere() const
    {
        return server ? withBase(recommended, QStringLiteral("http://127.0.0.1:%1").arg(server->port())).toArray()
                      : recommended;
    }
    // "<userId>" and "next"; every account handed out to be changed is touched.
    KeptTouches touched;

    DevAccount* byId(int userId)
    {
        const auto it = std::find_if(accounts.begin(), accounts.end(),
                                     [userId](const DevAccount& a) { return a.userId == userId; });
        return it == accounts.end() ? nullptr : &*it;
    }
    DevAccount* touch(DevAccount* a)
    {
        if (a)
            touched.touch(QString::number(a->userId));
        return a;
    }

    // The "next" record: where both counters stand.
    QJsonObject counters() const { return {{"nextUserId", nextUserId}, {"nextGuestId", nextGuestId}}; }
    // A state written before new accounts were numbered past the seed's ids, or before the guest
    // counter was kept, goes on from the first id each may take.
    void adoptCounters(const QJsonObject& record)
    {
        nextUserId = std::max(record.value(QLatin1String("nextUserId")).toInt(), kFirstNewUserId);
        nextGuestId = std::max(record.value(QLatin1String("nextGuestId")).toInt(), kFirstGuestId);
    }

    // A login's reply: the account's fields with what the other services add; an account whose
    // token a logout ended is given a new one.
    QJsonObject loggedIn(DevAccount& a)
    {
        touch(&a);
        AccountService::renewEndedToken(a);
        // Every login by name or platform, the automatic one with the stored login among them.
        if (deeds)
            deeds(a.userId, QLatin1String(kDeedLogin));
        QJsonObject fields = loginFields(a);
        if (loginExtras) {
            const QJsonObject more = loginExtras(a.userId);
            for (auto field = more.begin(); field != more.end(); ++field)
                fields.insert(field.key(), field.value());
        }
        return fields;
    }

    // The text a signed request's "sv" covers: its fields but "sv", by name without regard to
    // case, each "name:value". Null when a field is neither a number nor a text.
    static QString signedText(const QJsonObject& parameter)
    {
        QStringList names = parameter.keys();
        names.removeAll(QStringLiteral("sv"));
        std::stable_sort(names.begin(), names.end(),
                         [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
        QString text = QStringLiteral("");
        for (const QString& name : names) {
            const QJsonValue v = parameter.value(name);
            if (v.isString())
                text += name + u':' + v.toString();
            else if (v.isDouble())
                text += name + u':' + QString::number(qint64(v.toDouble()));
            else
                return {};
        }
        return text;
    }

    QString signature(const QString& text) const
    {
        const QByteArray digest =
            QCryptographicHash::hash(text.toUtf8() + keys.signatureSuffix, QCryptographicHash::Md5);
        return toBase32(digest, keys.signatureAlphabet);
    }

    bool signatureHolds(const Request& request) const
    {
        const QString text = signedText(request.parameter);
        return !text.isNull() && request.parameter.value(QStringLiteral("sv")).toString() == signature(text);
    }

    // The clear text of a scrambled field, only when scrambling it again gives the same text.
    std::optional<QString> credential(const Request& request, const char* field) const
    {
        const QString scrambled = request.parameter.value(QLatin1String(field)).toString();
        const auto plain = unscrambleWith(scrambled, keys);
        if (!plain || scrambleWith(*plain, keys) != scrambled)
            return std::nullopt;
        return QString::fromUtf8(*plain);
    }

    DevAccount* byToken(const Request& request)
    {
        const int userId = request.parameter.value(QStringLiteral("userId")).toInt();
        const QString token = request.parameter.value(QStringLiteral("token")).toString();
        for (DevAccount& a : accounts) {
            if (a.userId == userId && !token.isEmpty() && a.token == token)
                return touch(&a);
        }
        return nullptr;
    }

    // The account whose name (any of its names) and password make `plain` ("u=..&p=..").
    DevAccount* byNameAndPassword(const QString& plain)
    {
        for (DevAccount& a : accounts) {
            if (a.password.isEmpty())
                continue;
            for (const QString& name : loginNames(a)) {
                const QString prefix = QStringLiteral("u=") + escapedName(name) + QStringLiteral("&p=");
                if (plain.startsWith(prefix) && a.password.matches(plain.mid(prefix.size())))
                    return touch(&a);
            }
        }
        return nullptr;
    }

    Reply accountLogin(const Request& request)
    {
        const auto plain = credential(request, "up");
        if (!plain)
            return Reply::error(200, kTagCodeBadSignature, QStringLiteral("unreadable credential"));
        DevAccount* a = byNameAndPassword(*plain);
        if (!a)
            return Reply::error(200, kTagCodeWrongPassword, QStringLiteral("wrong name or password"));
        ++logins;
        return Reply::success(loggedIn(*a));
    }

    Reply platformLogin(const Request& request)
    {
        const auto plain = credential(request, "uuid");
        if (!plain || !plain->startsWith(QStringLiteral("uuid=")))
            return Reply::error(200, kTagCodeBadSignature, QStringLiteral("unreadable account id"));
        const QString uuid = plain->mid(5);
        const int type = request.parameter.value(QStringLiteral("loginType")).toInt();
        for (DevAccount& a : accounts) {
            if (a.openPlatform == type && a.uuid == uuid) {
                ++logins;
                return Reply::success(loggedIn(a));
            }
        }
        return Reply::error(200, kTagCodeNotRegistered, QStringLiteral("not registered"));
    }

    Reply platformRegister(const Request& request)
    {
        const auto plain = credential(request, "uuid");
        const int type = request.parameter.value(QStringLiteral("openPlatform")).toInt();
        if (!plain || !plain->startsWith(QStringLiteral("uuid=")) || type == 0)
            return Reply::error(200, kTagCodeBadSignature, QStringLiteral("unreadable account id"));
        const std::optional<int> userId = AccountService::takeNewUserId(accounts, nextUserId);
        if (!userId)
            return Reply::error(200, kTagCodeRegistrationFull, QStringLiteral("no id left for a new account"));
        touched.touch(QStringLiteral("next"));
        DevAccount a;
        a.userId = *userId;
        a.openPlatform = type;
        a.uuid = plain->mid(5);
        a.token = AccountService::newToken();
        // The platform's name is the person's own, whatever it holds: refusing it would leave them
        // no way in, so it is cleaned as a rename would have to be (every room line carries it).
        QString nickname = cleanedNickname(request.parameter.value(QStringLiteral("nickname")).toString());
        if (nickname.trimmed().isEmpty())
            nickname = QStringLiteral("Luvo%1").arg(a.userId);
        a.user = {{"nickname", nickname},
                  {"gender", request.parameter.value(QStringLiteral("gender"))},
                  {"portrait_path_128", request.parameter.value(QStringLiteral("photo"))},
                  {"defPwd", 1}};
        accounts.push_back(a);
        touch(&accounts.back());
        if (deeds)
            deeds(a.userId, QLatin1String(kDeedRegister));
        return Reply::success({{"loginResult", loginFields(a)},
                               {"getRecommendedListResult", QJsonObject{{"roomList", recommendedHere()}}},
                               {"canInvite", 0}});
    }

    Reply setPassword(const Request& request)
    {
        DevAccount* a = byToken(request);
        if (!a)
            return AccountService::tokenRefused();
        const auto plain = credential(request, "up");
        const QString prefix = QStringLiteral("u=%1&p=").arg(a->userId);
        if (!plain || !plain->startsWith(prefix) || plain->size() == prefix.size())
            return Reply::error(200, kTagCodeBadSignature, QStringLiteral("unreadable credential"));
        a->password = plain->mid(prefix.size());
        a->user.insert(QStringLiteral("defPwd"), 0);
        return Reply::success();
    }

    // The stored credential ("up") must be this account's name and password: a client that does
    // not hold the password cannot change it. The new one comes scrambled as "dp".
    Reply changePassword(const Request& request)
    {
        DevAccount* a = byToken(request);
        if (!a)
            return AccountService::tokenRefused();
        const auto plain = credential(request, "up");
        if (!plain || byNameAndPassword(*plain) != a)
            return Reply::error(200, kTagCodeChangeWrongPassword, QStringLiteral("wrong password"));
        const auto fresh = credential(request, "dp");
        const QString password = fresh && fresh->startsWith(QStringLiteral("dp=")) ? fresh->mid(3) : QString();
        if (password.size() < 6 || password.size() > 16)
            return Reply::error(200, kTagCodeIllegalPassword, QStringLiteral("illegal password"));
        a->password = password;
        a->user.insert(QStringLiteral("defPwd"), 0);
        return Reply::success();
    }

    Reply resetLoginName(const Request& request)
    {
        DevAccount* a = byToken(request);
        if (!a)
            return AccountService::tokenRefused();
        const auto plain = credential(request, "up");
        if (!plain || byNameAndPassword(*plain) != a)
            return Reply::error(200, kTagCodeRenameWrongPassword, QStringLiteral("wrong password"));
        const QString name = request.parameter.value(QStringLiteral("newname")).toString();
        static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.\\-\\x{4e00}-\\x{9fa5}]{3,16}$"));
        if (!allowed.match(name).hasMatch())
            return Reply::error(200, kTagCodeIllegalName, QStringLiteral("illegal name"));
        for (const DevAccount& other : accounts) {
            if (&other != a && loginNames(other).contains(name))
                return Reply::error(200, kTagCodeNameTaken, QStringLiteral("name taken"));
        }
        a->username = name;
        return Reply::success();
    }
};

AccountService::AccountService(const QString& seedFile) : state_(std::make_shared<State>())
{
    QFile file(seedFile.isEmpty() ? DevServerOptions::defaultSeedDir() + QStringLiteral("/accounts.json") : seedFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject seed = QJsonDocument::fromJson(file.read(1024 * 1024)).object();
    const QJsonObject e = seed.value(QStringLiteral("encoder")).toObject();
    EncoderSettings& k = state_->keys;
    k.permutationKey = e.value(QStringLiteral("permutationKey")).toString().toLatin1();
    k.signatureSuffix = e.value(QStringLiteral("signatureSuffix")).toString().toLatin1();
    k.scramblingAlphabet = e.value(QStringLiteral("scramblingAlphabet")).toString().toLatin1();
    k.signatureAlphabet = e.value(QStringLiteral("signatureAlphabet")).toString().toLatin1();
    k.firstBlockSeed = quint8(e.value(QStringLiteral("firstBlockSeed")).toInt());
    const QJsonArray start = e.value(QStringLiteral("scheduleStart")).toArray();
    k.scheduleStart[0] = quint32(start.at(0).toDouble());
    k.scheduleStart[1] = quint32(start.at(1).toDouble());
    for (const QJsonValue& v : seed.value(QStringLiteral("accounts")).toArray()) {
        state_->accounts.push_back(accountFromJson(v.toObject()));
        state_->seedTokens.insert(state_->accounts.back().token);
    }
    state_->recommended = seed.value(QStringLiteral("recommended")).toArray();
}

void AccountService::install(DevServer& server) const
{
    server.service(QStringLiteral("AccountService")).keep(kept());
    static constexpr StateEndpoint<State> kEndpoints[] = {
        {On::Func, kFuncAccountLogin, &State::accountLogin},
        {On::Func, kFuncPlatformLogin, &State::platformLogin},
        {On::Func, kFuncPlatformRegister, &State::platformRegister},
        {On::Func, kFuncSetPassword, &State::setPassword},
        {On::Func, kFuncResetLoginName, &State::resetLoginName},
        {On::Func, kFuncChangePassword, &State::changePassword},
    };
    // Every function of the account server needs its keys and a good "sv", checked under the lock
    // the function then runs under.
    const auto signedOnly = [](const std::shared_ptr<State>& state, const Request& request, const auto& answer) {
        std::lock_guard lock(state->mutex);
        if (!state->keys.valid() || !state->signatureHolds(request))
            return Reply::error(200, kTagCodeBadSignature, QStringLiteral("signature refused"));
        return answer();
    };
    registerEndpoints(server.service(QStringLiteral("AccountService")), state_, kEndpoints, signedOnly);
    {
        std::lock_guard lock(state_->mutex);
        state_->server = &server;
    }
    // The chat server's, which holds no signing keys.
    static constexpr Endpoint<AccountService> kServerEndpoints[] = {
        {On::Path, kTokenCheckPath, &AccountService::checkToken},
    };
    registerEndpoints(server.service(QStringLiteral("AccountService")), *this, kServerEndpoints);
    // A room login naming a user must carry that account's token, as every function for signed-in
    // users does: the room's services pay gifts, seats and packets from the connection's user.
    // A guest's (no user id) stands.
    server.setRoomLoginCheck([service = *this](const QJsonObject& login) {
        const QJsonValue id = login.value(QLatin1String("userId"));
        const int userId = id.isString() ? id.toString().toInt() : id.toInt();
        if (userId == 0)
            return true;
        const QString token = login.value(QLatin1String("token")).toString();
        const std::optional<DevAccount> account = service.account(userId);
        return account && !token.isEmpty() && account->token == token;
    });
}

QString AccountService::scramble(const QString& text) const
{
    return scrambleWith(text.toUtf8(), state_->keys);
}

std::optional<QString> AccountService::unscramble(const QString& scrambled) const
{
    const auto plain = unscrambleWith(scrambled, state_->keys);
    return plain ? std::optional<QString>(QString::fromUtf8(*plain)) : std::nullopt;
}

QString AccountService::sign(const QString& text) const
{
    std::lock_guard lock(state_->mutex);
    return state_->signature(text);
}

std::optional<DevAccount> AccountService::account(int userId) const
{
    std::lock_guard lock(state_->mutex);
    for (const DevAccount& a : state_->accounts) {
        if (a.userId == userId)
            return a;
    }
    return std::nullopt;
}

QString AccountService::nickname(int userId) const
{
    const std::optional<DevAccount> a = account(userId);
    return a ? a->user.value(QLatin1String("nickname")).toString() : QString();
}

std::optional<DevAccount> AccountService::signedInAccount(const Request& request) const
{
    const QString token = request.parameter.value(QStringLiteral("token")).toString();
    const QJsonValue id = request.parameter.value(QStringLiteral("userId")); // a number, or its text
    std::optional<DevAccount> a = account(id.isString() ? id.toString().toInt() : id.toInt());
    if (!a || token.isEmpty() || a->token != token)
        return std::nullopt;
    return a;
}

Reply AccountService::withSignedInAccount(const Request& request,
                                          const std::function<Reply(const DevAccount&)>& answer) const
{
    const std::optional<DevAccount> a = signedInAccount(request);
    return a ? answer(*a) : tokenRefused();
}

Reply AccountService::logout(const Request& request) const
{
    QString ended;
    DevServer* server = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        DevAccount* a = state_->byToken(request);
        if (!a)
            return tokenRefused();
        ended = a->token;
        a->token.clear();
        server = state_->server;
    }
    // A room connection that logged in with the token would go on paying in its name.
    if (server)
        server->endRoomLogins(ended);
    return Reply::success();
}

Reply AccountService::checkToken(const Request& request) const
{
    const QString token = request.formValue(u"token");
    const std::optional<DevAccount> a = account(request.formValue(u"userId").toInt());
    if (request.method != "POST" || !a || token.isEmpty() || a->token != token)
        return tokenRefused();
    return Reply::success();
}

void AccountService::renewEndedToken(DevAccount& account)
{
    if (account.token.isEmpty())
        account.token = newToken();
}

Reply AccountService::tokenRefused()
{
    return Reply::error(200, kTagCodeTokenInvalid, QStringLiteral("token not valid"));
}

QString AccountService::newToken()
{
    quint32 bits[4];
    QRandomGenerator::system()->fillRange(bits);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bits), sizeof bits).toHex());
}

int AccountService::issueOwnTokens() const
{
    std::lock_guard lock(state_->mutex);
    int issued = 0;
    for (DevAccount& a : state_->accounts) {
        if (a.token.isEmpty() || state_->seedTokens.contains(a.token) ||
            a.token.startsWith(QLatin1String("dev-token-"))) {
            a.token = newToken();
            state_->touch(&a);
            ++issued;
        }
    }
    return issued;
}

void AccountService::addAccount(const DevAccount& account)
{
    std::lock_guard lock(state_->mutex);
    state_->accounts.push_back(account);
    state_->touch(&state_->accounts.back());
}

int AccountService::logins() const
{
    std::lock_guard lock(state_->mutex);
    return state_->logins;
}

bool AccountService::signatureHolds(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    return state_->keys.valid() && state_->signatureHolds(request);
}

std::optional<QString> AccountService::credential(const Request& request, const char* field) const
{
    std::lock_guard lock(state_->mutex);
    return state_->credential(request, field);
}

QJsonArray AccountService::recommended() const
{
    std::lock_guard lock(state_->mutex);
    return state_->recommendedHere();
}

QJsonObject AccountService::loginReply(const DevAccount& account)
{
    return loginFields(account);
}

void AccountService::setLoginExtras(LoginExtras extras) const
{
    std::lock_guard lock(state_->mutex);
    state_->loginExtras = std::move(extras);
}

void AccountService::setDeeds(Deeds deeds) const
{
    std::lock_guard lock(state_->mutex);
    state_->deeds = std::move(deeds);
}

void AccountService::tellDeed(int userId, const QString& deed) const
{
    Deeds deeds;
    {
        std::lock_guard lock(state_->mutex);
        deeds = state_->deeds;
    }
    if (deeds)
        deeds(userId, deed);
}

void AccountService::withAccounts(
    const std::function<void(std::vector<DevAccount>& accounts, int& nextUserId)>& change) const
{
    std::lock_guard lock(state_->mutex);
    // Any account may have changed, or been added.
    state_->touched.touchAll();
    change(state_->accounts, state_->nextUserId);
}

bool AccountService::withAccount(int userId, const std::function<void(DevAccount& account)>& change) const
{
    std::lock_guard lock(state_->mutex);
    DevAccount* a = state_->touch(state_->byId(userId));
    if (a)
        change(*a);
    return a != nullptr;
}

std::optional<int> AccountService::takeNewUserId(const std::vector<DevAccount>& accounts, int& nextUserId)
{
    const auto held = [&accounts](int userId) {
        return std::any_of(accounts.begin(), accounts.end(),
                           [userId](const DevAccount& a) { return a.userId == userId; });
    };
    nextUserId = std::max(nextUserId, kFirstNewUserId);
    while (nextUserId < kFirstGuestId && held(nextUserId))
        ++nextUserId;
    if (nextUserId >= kFirstGuestId)
        return std::nullopt;
    return nextUserId++;
}

int AccountService::newGuestId() const
{
    std::lock_guard lock(state_->mutex);
    int& next = state_->nextGuestId;
    // An account at a guest id is a guest activated, or one a client named before it was handed out.
    while (state_->byId(next))
        ++next;
    state_->touched.touch(QStringLiteral("next"));
    return next++;
}

void AccountService::forEachAccount(const std::function<void(const DevAccount& account)>& read) const
{
    std::lock_guard lock(state_->mutex);
    for (const DevAccount& a : state_->accounts)
        read(a);
}

KeptArea AccountService::kept() const
{
    const std::shared_ptr<State> state = state_;
    const auto records = [state] {
        std::lock_guard lock(state->mutex);
        KeptRecords out;
        for (const DevAccount& a : state->accounts)
            out[QString::number(a.userId)] = accountRecord(a);
        out[QStringLiteral("next")] = state->counters();
        return out;
    };
    const auto adopt = [state](const KeptRecords& records) {
        std::lock_guard lock(state->mutex);
        state->accounts.clear();
        for (const auto& [id, record] : records) {
            if (id == QLatin1String("next"))
                state->adoptCounters(record);
            else
                state->accounts.push_back(accountFromJson(record));
        }
    };
    const auto changes = [state] {
        std::lock_guard lock(state->mutex);
        return state->touched.take([&](const QString& id) -> std::optional<QJsonObject> {
            if (id == QLatin1String("next"))
                return state->counters();
            const DevAccount* a = state->byId(id.toInt());
            return a ? std::optional(accountRecord(*a)) : std::nullopt;
        });
    };
    return {QStringLiteral("accounts"), records, adopt, changes};
}

} // namespace luvo::devserver
