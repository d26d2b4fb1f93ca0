/*
 * Creates accounts by name or by phone, recovers passwords, binds phone numbers and changes
 * profiles, all on the account list that AccountService holds. The phone functions depend on
 * sendSms: it stores a code for a number and purpose, and the later request must bring that code
 * back. State keeps the codes, the message outbox and the profile changes behind its own mutex.
 * Where both locks are needed, State's is taken first and the accounts' inside it; the reverse
 * order could deadlock. Deeds are told after the accounts' lock is released, and only when the
 * change went through.
 */
#include "devserver/areas/registration_handlers.h"

#include "devserver/core/endpoints.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <map>
#include <mutex>

namespace luvo::devserver {

namespace {

// Codes one number may be sent for one purpose: five go out and the sixth request is refused.
constexpr int kDefaultSmsLimit = 5;

QString phoneOf(const Request& request)
{
    // Clients may send the number as JSON text or as a JSON number. Eleven digits do not fit a
    // 32-bit int, so the number goes through qint64; a double holds it exactly. A missing field
    // gives an empty string.
    const QJsonValue v = request.parameter.value(QStringLiteral("phoneNum"));
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return v.toString();
}

bool isMobileNumber(const QString& phone)
{
    // A 1 followed by ten digits, with no country code, spaces or dashes.
    static const QRegularExpression mobile(QStringLiteral("^1[0-9]{10}$"));
    return mobile.match(phone).hasMatch();
}

DevAccount* byPhone(std::vector<DevAccount>& accounts, const QString& phone)
{
    for (DevAccount& a : accounts) {
        // Accounts registered by name have an empty phoneNum, so without the first test an empty
        // request would match one of them.
        if (!phone.isEmpty() && a.phoneNum == phone)
            return &a;
    }
    return nullptr;
}

// The pointer leads into the vector, so it must not be used after an account is added or the
// accounts' lock is released.
DevAccount* byId(std::vector<DevAccount>& accounts, int userId)
{
    for (DevAccount& a : accounts) {
        if (a.userId == userId)
            return &a;
    }
    return nullptr;
}

DevAccount* byToken(std::vector<DevAccount>& accounts, const Request& request)
{
    DevAccount* a = byId(accounts, request.parameter.value(QStringLiteral("userId")).toInt());
    const QString token = request.parameter.value(QStringLiteral("token")).toString();
    // Id and token must both fit the same account. An empty token is refused outright, so an
    // account without one cannot be entered by leaving the token out.
    return a && !token.isEmpty() && a->token == token ? a : nullptr;
}

// Runs `change` on the account the request's token names, in place under `lock`'s mutex and the
// accounts' own (withSignedInAccount hands over a copy); the token refusal when it names none.
template <typename Mutex, typename Change>
Reply changeOwnAccount(const AccountService& accounts, Mutex& mutex, const Request& request, Change change)
{
    // State's mutex is held too because `change` may use up a code or record a profile update.
    // Since both locks are held while it runs, `change` must not call anything that takes either
    // of them again.
    std::lock_guard lock(mutex);
    // Starts out as the refusal, so a request that finds no account needs no branch of its own.
    Reply reply = AccountService::tokenRefused();
    accounts.withAccounts([&](std::vector<DevAccount>& all, int&) {
        if (DevAccount* a = byToken(all, request))
            reply = change(*a, all);
    });
    return reply;
}

QString madePassword()
{
    // 32 characters, leaving out l, o, 0 and 1, which are easy to misread.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
    QString password;
    // Ten characters, within the 6 to 16 that registerByName accepts. The -1 leaves out the
    // string's closing zero byte, and bounded() excludes its upper limit, so each index is a real
    // character.
    for (int i = 0; i < 10; ++i)
        password += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return password;
}

// The request's nickname, when it names one, becomes the account's; a refusal instead, and nothing
// changed, when another account has it or it is one no profile may show.
std::optional<Reply> takeNickname(const Request& request, DevAccount& a, const std::vector<DevAccount>& all)
{
    // No value means the caller may go on, whether the name was taken over or none was sent.
    // Callers run this before their other changes, so that a refusal leaves the whole account as
    // it was.
    const QJsonValue nickname = request.parameter.value(QStringLiteral("nickname"));
    if (!nickname.isString() || nickname.toString().isEmpty())
        return std::nullopt;
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two.
    if (nickname.toString().size() > kNicknameMaxLength || !isXmlText(nickname.toString()))
        return Reply::error(200, kTagCodeNicknameRefused,
                            QStringLiteral("nickname refused: more than %1 characters or one a profile cannot hold")
                                .arg(kNicknameMaxLength));
    // The account itself is skipped, so sending one's present nickname again is not refused. The
    // comparison is exact: names that differ only in case are different names.
    for (const DevAccount& other : all)
        if (&other != &a && other.user.value(QStringLiteral("nickname")).toString() == nickname.toString())
            return Reply::error(200, kTagCodeNicknameTaken, QStringLiteral("nickname taken"));
    a.user.insert(QStringLiteral("nickname"), nickname);
    return std::nullopt;
}

} // namespace

// Shared by the copies of the service. Its functions expect the caller to hold the mutex.
struct RegistrationService::State {
    mutable std::mutex mutex;
    // Taken from even and odd byte positions in turn by udpd(); both stay 0 when the seed file
    // gives none.
    int reverseOffsets[2] = {0, 0};
    int smsLimit = kDefaultSmsLimit;
    QList<SmsMessage> outbox;
    // Only ever counts up: using a code does not give the number another try at the limit.
    std::map<std::pair<QString, int>, int> sent;     // codes sent by number and purpose
    // One code per number and purpose, so a code sent for registering cannot recover a password,
    // and a newer code replaces the one before.
    std::map<std::pair<QString, int>, QString> live; // the code that counts now
    QList<ProfileUpdate> updates;
    std::function<void(const SmsMessage&)> log;

    // Whether `code` is the live code of the number and purpose; a good code is used up.
    bool takeCode(const QString& phone, int type, const QString& code)
    {
        // A wrong code leaves the live one in place, so the user can type it again. Because a good
        // one is gone after this call, callers first make the checks that could refuse the request
        // for other reasons.
        const auto it = live.find({phone, type});
        if (it == live.end() || code.isEmpty() || it->second != code)
            return false;
        live.erase(it);
        return true;
    }

    QString udpd(const QString& text) const
    {
        // Each UTF-8 byte, less its offset, becomes a decimal number padded to three characters,
        // and the whole is put in Base64. With offsets 3 and 5, for instance, "1:" (bytes 49 and
        // 58) gives 46 and 53, so " 46 53". The fixed width is what lets a reader split the text
        // again.
        QByteArray groups;
        const QByteArray bytes = text.toUtf8();
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const int value = quint8(bytes[i]) - reverseOffsets[i % 2];
            groups += QByteArray::number(value).rightJustified(3, ' ');
        }
        return QString::fromLatin1(groups.toBase64());
    }
};

RegistrationService::RegistrationService(AccountService accounts, const QString& seedFile)
    : accounts_(std::move(accounts)), state_(std::make_shared<State>())
{
    // An empty path means the accounts.json of the default seed directory.
    QFile file(seedFile.isEmpty() ? DevServerOptions::defaultSeedDir() + QStringLiteral("/accounts.json") : seedFile);
    // Not an error: the service works without the file, with both offsets at 0.
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Reads at most 1 MiB. A longer file would be cut off, fail to parse and count as an empty
    // object, which again leaves the offsets at 0, as does a missing entry.
    const QJsonObject seed = QJsonDocument::fromJson(file.read(1024 * 1024)).object();
    const QJsonArray offsets =
        seed.value(QStringLiteral("encoder")).toObject().value(QStringLiteral("reverseOffsets")).toArray();
    state_->reverseOffsets[0] = offsets.at(0).toInt();
    state_->reverseOffsets[1] = offsets.at(1).toInt();
}

// Returns a copy made under the lock, so the caller can go through it while new messages are being
// sent.
QList<SmsMessage> RegistrationService::outbox() const
{
    std::lock_guard lock(state_->mutex);
    return state_->outbox;
}

// Applies at once to what has been counted already: a number that has had three codes gets no more
// under a limit of 3, and 0 stops all sending.
void RegistrationService::setSmsLimit(int perNumberAndPurpose)
{
    std::lock_guard lock(state_->mutex);
    state_->smsLimit = perNumberAndPurpose;
}

// sendSms calls it with no lock held, so the function may itself call the service, for example
// outbox().
void RegistrationService::setLog(std::function<void(const SmsMessage&)> log)
{
    std::lock_guard lock(state_->mutex);
    state_->log = std::move(log);
}

QList<ProfileUpdate> RegistrationService::profileUpdates() const
{
    std::lock_guard lock(state_->mutex);
    return state_->updates;
}

// For callers outside. Handlers that already hold the mutex use State's own udpd, as locking twice
// would hang.
QString RegistrationService::udpd(const QString& text) const
{
    std::lock_guard lock(state_->mutex);
    return state_->udpd(text);
}

void RegistrationService::install(DevServer& server) const
{
    const DevServer::Service service = server.service(QStringLiteral("RegistrationService"));
    // The signed functions refuse a request whose signature does not hold before anything else.
    static constexpr Endpoint<RegistrationService> kSigned[] = {
        {On::Func, kFuncRegister, &RegistrationService::registerByName},
        {On::Func, kFuncSendSms, &RegistrationService::sendSms},
        {On::Func, kFuncRegisterViaPhone, &RegistrationService::registerByPhone},
        {On::Func, kFuncLookingForPassword, &RegistrationService::recoverPassword},
    };
    // Wraps each handler of the table above: `answer` runs the handler, so returning without
    // calling it means the request has had no effect.
    const auto signedOnly = [](const RegistrationService& self, const Request& request, const auto& answer) {
        if (!self.accounts_.signatureHolds(request))
            return Reply::error(200, kTagCodeBadSignature, QStringLiteral("signature refused"));
        return answer();
    };
    registerEndpoints(service, *this, kSigned, signedOnly);
    // The user's own functions: each checks the token itself, under the accounts' lock, since it
    // changes the account in place (withSignedInAccount would hand it a copy).
    static constexpr Endpoint<RegistrationService> kEndpoints[] = {
        {On::Func, kFuncBindingPhone, &RegistrationService::bindPhone},
        {On::Func, kFuncUpdateMyInfo, &RegistrationService::updateMyInfo},
        {On::Func, kFuncUpdateInfoAfterRegister, &RegistrationService::updateAfterRegister},
    };
    registerEndpoints(service, *this, kEndpoints);
}

Reply RegistrationService::registerByName(const Request& request) const
{
    const auto plain = accounts_.credential(request, "up");
    // The credential reads u=<name>&p=<password>. In "u=anna&p=secret1" the split is at 6, so the
    // name is the 4 characters from 2 and the password starts at 9. The first "&p=" counts, so a
    // password may contain that text, while an & in a name has to come percent-encoded.
    const qsizetype split = plain ? plain->indexOf(QStringLiteral("&p=")) : -1;
    if (!plain || !plain->startsWith(QStringLiteral("u=")) || split < 0)
        return Reply::error(200, kTagCodeBadSignature, QStringLiteral("unreadable credential"));
    // Only the name is percent-decoded; the password is taken exactly as it stands.
    const QString name = QUrl::fromPercentEncoding(plain->mid(2, split - 2).toUtf8());
    const QString password = plain->mid(split + 3);
    // Three to sixteen Latin letters, digits, underscores, dots, hyphens or Chinese characters
    // from U+4E00 to U+9FA5.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.\\-\\x{4e00}-\\x{9fa5}]{3,16}$"));
    if (!allowed.match(name).hasMatch() || password.size() < 6 || password.size() > 16)
        return Reply::error(200, kTagCodeNameRefused, QStringLiteral("name or password refused"));
    Reply reply;
    // Stays 0 on every refusal, which is how the code after the lock knows whether there is a deed
    // to tell.
    int registered = 0;
    // Read before the accounts' lock: it takes the same lock.
    const QJsonArray recommended = accounts_.recommended();
    accounts_.withAccounts([&](std::vector<DevAccount>& all, int& nextUserId) {
        // A name made only of digits passes the pattern, so it is also held against phone numbers
        // and ids; otherwise one text could stand for two accounts.
        for (const DevAccount& a : all) {
            if (a.username.compare(name, Qt::CaseInsensitive) == 0 || a.phoneNum == name ||
                QString::number(a.userId) == name) {
                reply = Reply::error(200, kTagCodeNameInUse, QStringLiteral("name in use"));
                return;
            }
        }
        // Asked for only after the checks, so a refused registration does not use up an id.
        const std::optional<int> userId = AccountService::takeNewUserId(all, nextUserId);
        if (!userId) {
            reply = Reply::error(200, kTagCodeRegistrationFull, QStringLiteral("no id left for a new account"));
            return;
        }
        DevAccount a;
        a.userId = *userId;
        a.username = name;
        a.password = password;
        a.token = AccountService::newToken();
        // defPwd is 0 because the user chose this password; registerByPhone sets 1 for one the
        // server made.
        a.user = {{"nickname", name}, {"gender", 1}, {"city", 0}, {"defPwd", 0}};
        // Adding may move the whole vector, so no pointer to another account may be used past this
        // point; the reply is built from the local copy.
        all.push_back(a);
        registered = a.userId;
        reply = Reply::success({{"loginResult", AccountService::loginReply(a)},
                                {"getRecommendedListResult", QJsonObject{{"roomList", recommended}}},
                                {"canInvite", 1}});
    });
    if (registered)
        accounts_.tellDeed(registered, QLatin1String(kDeedRegister));
    return reply;
}

Reply RegistrationService::sendSms(const Request& request) const
{
    const QString phone = phoneOf(request);
    const int type = request.parameter.value(QStringLiteral("smsType")).toInt();
    // Checked before anything is stored, so live codes exist for well-formed numbers only. The
    // functions that take a code rely on this and do not check the form again.
    if (!isMobileNumber(phone))
        return Reply::error(200, kTagCodeSmsBadNumber, QStringLiteral("not a mobile number"));
    if (type != kSmsRegister && type != kSmsFindPassword && type != kSmsBindPhone)
        return Reply::error(200, kTagCodeSmsBadPurpose, QStringLiteral("unknown purpose"));
    bool known = false;
    // The accounts' lock is taken and released here before State's mutex is locked below. Nesting
    // them this way round would go against the order used elsewhere.
    accounts_.withAccounts([&](std::vector<DevAccount>& all, int&) { known = byPhone(all, phone) != nullptr; });
    if (type == kSmsFindPassword && !known)
        return Reply::error(200, kTagCodeSmsNotRegistered, QStringLiteral("number not registered"));
    // Registering and binding both need a number no account has yet, while recovery needs one that
    // has.
    if (type != kSmsFindPassword && known)
        return Reply::error(200, kTagCodeSmsRegistered, QStringLiteral("number registered"));
    std::function<void(const SmsMessage&)> log;
    SmsMessage message{phone, type, {}};
    {
        std::lock_guard lock(state_->mutex);
        // The reference is into the map, where a number seen for the first time starts at 0, so
        // the increment below is stored.
        int& count = state_->sent[{phone, type}];
        if (count >= state_->smsLimit)
            return Reply::error(200, kTagCodeSmsLimit, QStringLiteral("limit reached"));
        ++count;
        // Padded to six digits, so 482 becomes "000482"; the range is 0 to 999999.
        message.code = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'));
        // Overwrites an earlier code for the same purpose, which then stops working even if it was
        // never used.
        state_->live[{phone, type}] = message.code;
        state_->outbox << message;
        log = state_->log;
    }
    // Called on a copy after the lock is released, so a slow log does not hold up other requests.
    if (log)
        log(message);
    return Reply::success();
}

Reply RegistrationService::registerByPhone(const Request& request) const
{
    const QString phone = phoneOf(request);
    // Only an id from the guest counter's range is a guest's: any other would take an id the
    // counter of new accounts hands out later.
    const int carried = request.parameter.value(QStringLiteral("userId")).toInt();
    // 0 stands for "no guest", and such a request gets a fresh id below.
    const int guestId = isGuestId(carried) ? carried : 0;
    const QString code = request.parameter.value(QStringLiteral("verifyCode")).toString();
    // Read before the accounts' lock: it takes the same lock.
    const QJsonArray recommended = accounts_.recommended();
    std::lock_guard lock(state_->mutex);
    int registered = 0;
    Reply reply;
    accounts_.withAccounts([&](std::vector<DevAccount>& all, int& nextUserId) {
        if (byPhone(all, phone)) {
            reply = Reply::error(200, kTagCodePhoneRegistered, QStringLiteral("number registered"));
            return;
        }
        // A guest id can become an account once; a second try would otherwise create two accounts
        // with the same id.
        if (guestId > 0 && byId(all, guestId)) {
            reply = Reply::error(200, kTagCodeGuestActivated, QStringLiteral("guest already activated"));
            return;
        }
        // Comes after the two refusals above, so they do not use up the code. An empty or
        // malformed number passes those but fails here, as no code was ever made for it.
        if (!state_->takeCode(phone, kSmsRegister, code)) {
            reply = Reply::error(200, kTagCodePhoneWrongCode, QStringLiteral("wrong code"));
            return;
        }
        // A guest keeps its id, and the counter of new accounts is then not moved.
        const std::optional<int> userId = guestId > 0 ? guestId : AccountService::takeNewUserId(all, nextUserId);
        if (!userId) {
            reply = Reply::error(200, kTagCodeRegistrationFull, QStringLiteral("no id left for a new account"));
            return;
        }
        DevAccount a;
        a.userId = *userId;
        a.phoneNum = phone;
        // The plain text is held in a local because the reply must carry it: the client did not
        // choose this password and learns it only through "udpd" below.
        const QString password = madePassword();
        a.password = password;
        a.token = AccountService::newToken();
        // A number ending in 0042 gives the nickname Luvo0042.
        a.user = {
            {"nickname", QStringLiteral("Luvo%1").arg(phone.right(4))}, {"gender", 1}, {"city", 0}, {"defPwd", 1}};
        all.push_back(a);
        registered = a.userId;
        reply = Reply::success({{"loginResult", AccountService::loginReply(a)},
                                {"getRecommendedListResult", QJsonObject{{"roomList", recommended}}},
                                {"canInvite", 1},
                                {"udpd", state_->udpd(QStringLiteral("%1:%2").arg(a.userId).arg(password))}});
    });
    // The number it registered with is bound to it, as a binding would have.
    if (registered) {
        accounts_.tellDeed(registered, QLatin1String(kDeedRegister));
        accounts_.tellDeed(registered, QLatin1String(kDeedPhone));
    }
    return reply;
}

Reply RegistrationService::recoverPassword(const Request& request) const
{
    const QString phone = phoneOf(request);
    const QString code = request.parameter.value(QStringLiteral("verifyCode")).toString();
    std::lock_guard lock(state_->mutex);
    Reply reply;
    accounts_.withAccounts([&](std::vector<DevAccount>& all, int&) {
        DevAccount* a = byPhone(all, phone);
        if (!a) {
            reply = Reply::error(200, kTagCodeRecoveryNotBound, QStringLiteral("number not bound"));
            return;
        }
        // The number is looked up first, so a request for an unbound one is told so and does not
        // get as far as the code.
        if (!state_->takeCode(phone, kSmsFindPassword, code)) {
            reply = Reply::error(200, kTagCodeRecoveryWrongCode, QStringLiteral("wrong code"));
            return;
        }
        // The client logs in with this pair until the user sets a new password. Only a hash of
        // the old password is kept, so a recovery always makes a new one.
        const QString password = madePassword();
        a->password = password;
        // Done before loginReply reads the account, so the reply carries the token that holds from
        // now on.
        AccountService::renewEndedToken(*a);
        QJsonObject fields = AccountService::loginReply(*a);
        reply = Reply::success(
            {{"loginResult", fields}, {"udpd", state_->udpd(QStringLiteral("%1:%2").arg(a->userId).arg(password))}});
    });
    return reply;
}

Reply RegistrationService::bindPhone(const Request& request) const
{
    const QString phone = phoneOf(request);
    const QString code = request.parameter.value(QStringLiteral("verifyCode")).toString();
    int bound = 0;
    Reply reply = changeOwnAccount(accounts_, state_->mutex, request, [&](DevAccount& a, std::vector<DevAccount>& all) {
        // An account's number can be set here but not replaced: once it has one, each further
        // binding is refused.
        if (!a.phoneNum.isEmpty())
            return Reply::error(200, kTagCodeBindAlreadyBound, QStringLiteral("already bound"));
        if (byPhone(all, phone))
            return Reply::error(200, kTagCodeBindNumberTaken, QStringLiteral("number bound to another user"));
        // Last of the three checks, so a taken number or an account already bound does not cost
        // the user the code.
        if (!state_->takeCode(phone, kSmsBindPhone, code))
            return Reply::error(200, kTagCodeBindWrongCode, QStringLiteral("wrong code"));
        a.phoneNum = phone;
        // Remembered for the deed, which is told after both locks are released.
        bound = a.userId;
        return Reply::success();
    });
    if (bound)
        accounts_.tellDeed(bound, QLatin1String(kDeedPhone));
    return reply;
}

Reply RegistrationService::updateMyInfo(const Request& request) const
{
    int renamed = 0;
    Reply reply = changeOwnAccount(accounts_, state_->mutex, request, [&](DevAccount& a, std::vector<DevAccount>& all) {
        // A change names only what it changes (the city or the gender alone leave the nickname
        // out): every field it does not name keeps its value.
        const QJsonValue before = a.user.value(QStringLiteral("nickname"));
        if (std::optional<Reply> refused = takeNickname(request, a, all))
            return *refused;
        if (a.user.value(QStringLiteral("nickname")) != before)
            renamed = a.userId;
        for (const QString& field : {QStringLiteral("gender"), QStringLiteral("city")}) {
            const QJsonValue value = request.parameter.value(field);
            // Takes a number or a non-empty text, so 2 and "2" both store 2. Null, a missing field
            // or an empty text leaves the old value.
            if (value.isDouble() || (value.isString() && !value.toString().isEmpty()))
                a.user.insert(field, value.toVariant().toInt());
        }
        // Recorded only for accepted changes, with all the request's parameters.
        state_->updates << ProfileUpdate{QLatin1String(kFuncUpdateMyInfo), a.userId, request.parameter};
        return Reply::success();
    });
    if (renamed)
        accounts_.tellDeed(renamed, QLatin1String(kDeedNickname));
    return reply;
}

Reply RegistrationService::updateAfterRegister(const Request& request) const
{
    int userId = 0;
    bool renamed = false;
    int follows = 0;
    Reply reply = changeOwnAccount(accounts_, state_->mutex, request, [&](DevAccount& a, std::vector<DevAccount>& all) {
        const QJsonValue before = a.user.value(QStringLiteral("nickname"));
        if (std::optional<Reply> refused = takeNickname(request, a, all))
            return *refused;
        renamed = a.user.value(QStringLiteral("nickname")) != before;
        // Empty parts do not count: "5,,7" is two follows, and a missing field is none. Only the
        // number goes into the profile; the ids themselves stay in the recorded update.
        follows = int(
            request.parameter.value(QStringLiteral("followedIds")).toString().split(u',', Qt::SkipEmptyParts).size());
        // Added to the count the account already has, so it does not start again from 0.
        a.user.insert(QStringLiteral("followCount"), a.user.value(QStringLiteral("followCount")).toInt() + follows);
        state_->updates << ProfileUpdate{QLatin1String(kFuncUpdateInfoAfterRegister), a.userId, request.parameter};
        userId = a.userId;
        return Reply::success();
    });
    if (userId && renamed)
        accounts_.tellDeed(userId, QLatin1String(kDeedNickname));
    // One deed for the request, however many hosts it follows.
    if (userId && follows > 0)
        accounts_.tellDeed(userId, QLatin1String(kDeedFollow));
    return reply;
}

} // namespace luvo::devserver
