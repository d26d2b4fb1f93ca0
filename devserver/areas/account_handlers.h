// The account server: logins by name and password (40000015) and by an outside platform's
// account id (40000002), the registration of an outside-platform account (40001003), setting a
// password (40000012), changing it (40000008) and changing the login name (40000014), over the accounts of
// seed/accounts.json and the ones registered since.
//
// It judges requests as the real server does: the signature "sv" must match the fields, a
// scrambled credential ("up", "uuid") is read back with the shared encoder settings (also in
// the seed file) and its password checked against the account's salted hash, and a token must
// belong to the user id it comes with. Replies use the functions' own codes:
//   40000015  0, 1030102 wrong name or password
//   40000002  0, 1070103 no account for this platform id
//   40001003  0, 1020105 no id left for a new account (the platform's nickname is cleaned and cut,
//             never refused)
//   40000012, 40000014, 40000008  0, 30001005 token not valid; 40000014 also 1410103 bad
//             characters, 1410007 name taken, 1410104 wrong current password; 40000008 also
//             1080104 the stored credential "up" is not this account's, 1080103 new password not
//             6 to 16 characters
//   any       90000407 signature or credential unreadable
//
//   AccountService accounts;                     // the seed accounts
//   accounts.install(devServer());
//   accounts.scramble("u=luvofan&p=luvo2026");   // what a client sends as "up"
//
// A cheap handle on shared state: copies see the same state; any thread.
#pragma once

#include "devserver/devserver.h"
#include "devserver/state/kept_records.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace luvo::devserver {

inline constexpr char kFuncAccountLogin[] = "40000015";
inline constexpr char kFuncPlatformLogin[] = "40000002";
inline constexpr char kFuncPlatformRegister[] = "40001003";
inline constexpr char kFuncSetPassword[] = "40000012";
inline constexpr char kFuncResetLoginName[] = "40000014";
inline constexpr char kFuncChangePassword[] = "40000008";
// The chat server's question at a login: a POSTed form whose "userId" and "token" name one
// account's standing token is answered TagCode 0, any other 30001005.
inline constexpr char kTokenCheckPath[] = "/account/check-token";

inline constexpr int kTagCodeBadSignature = 90000407;
inline constexpr int kTagCodeWrongPassword = 1030102;
inline constexpr int kTagCodeNotRegistered = 1070103;
inline constexpr int kTagCodeTokenInvalid = 30001005;
inline constexpr int kTagCodeIllegalName = 1410103;
inline constexpr int kTagCodeNameTaken = 1410007;
inline constexpr int kTagCodeRenameWrongPassword = 1410104;
inline constexpr int kTagCodeChangeWrongPassword = 1080104;
inline constexpr int kTagCodeIllegalPassword = 1080103;
// Every id new accounts may take is held: the registrations answer this.
inline constexpr int kTagCodeRegistrationFull = 1020105;

// Ids. The seed's people, rooms and profile cards hold ids below kFirstNewUserId, so a new account
// numbered from there never wears a card or a name of someone else's. Guest ids are handed out from
// kFirstGuestId up; an account takes one only when a phone registration activates the guest id
// it carries. Both counters pass over ids an account already holds.
inline constexpr int kFirstNewUserId = 400001;
inline constexpr int kFirstGuestId = 900001;
inline bool isGuestId(int userId)
{
    return userId >= kFirstGuestId;
}

// What an account did that the new-user tasks count (their conditions in seed/tasks.json).
inline constexpr char kDeedRegister[] = "register";
inline constexpr char kDeedNickname[] = "nickname";
inline constexpr char kDeedFollow[] = "follow";
inline constexpr char kDeedPhone[] = "phone";
inline constexpr char kDeedLogin[] = "login";

// A nickname longer than this (UTF-16 units), or with a character XML does not allow, is refused
// when a user chooses it; an outside platform's is cleaned and cut to it.
inline constexpr qsizetype kNicknameMaxLength = 32;
// Whether XML allows every character of `text`: a nickname is written into the group chat's
// profiles, where any other ends the reader's stream.
bool isXmlText(QStringView text);
// `name` without the characters XML does not allow, cut to kNicknameMaxLength (never inside a
// surrogate pair).
QString cleanedNickname(QStringView name);

// A password as the server keeps it: salted and hashed (PBKDF2 with SHA-256), never the text
// itself. Assigning a text hashes it with a new salt; an empty text leaves no password.
class StoredPassword {
public:
    StoredPassword() = default;
    StoredPassword& operator=(const QString& password);
    bool isEmpty() const { return hash_.isEmpty(); }
    bool matches(const QString& password) const;
    // Whether the kept hash is that of `password` (as matches()).
    friend bool operator==(const StoredPassword& stored, const QString& password) { return stored.matches(password); }
    // "pbkdf2-sha256$<iterations>$<salt>$<hash>" (Base64), as the seed and the state database hold it.
    QString encoded() const;
    static StoredPassword fromEncoded(const QString& text);

private:
    int iterations_ = 0;
    QByteArray salt_;
    QByteArray hash_;
};

// One account as the server keeps it.
struct DevAccount {
    int userId = 0;
    QString username;
    QString phoneNum;
    StoredPassword password;
    QString token;
    int openPlatform = 0; // non-zero: an outside-platform account
    QString uuid;         // its id at that platform
    int area = 0;
    QJsonObject user; // further fields of the login reply
};

class AccountService {
public:
    // The accounts and encoder settings of `seedFile` (default: the seed folder's accounts.json).
    explicit AccountService(const QString& seedFile = {});
    void install(DevServer& server) const;

    // The encoder's scrambling of a text and its reading back (nullopt: not a scrambled text).
    QString scramble(const QString& text) const;
    std::optional<QString> unscramble(const QString& scrambled) const;
    // The signature of a text (MD5 with the shared suffix, in the signature alphabet).
    QString sign(const QString& text) const;

    std::optional<DevAccount> account(int userId) const;
    // The account's own nickname as it is now; empty without an account or a nickname.
    QString nickname(int userId) const;
    // The account the request's "userId" and "token" name together (an empty token names none).
    std::optional<DevAccount> signedInAccount(const Request& request) const;
    // The answer of a function for signed-in users: `answer` for the account the request names,
    // else tokenRefused().
    Reply withSignedInAccount(const Request& request, const std::function<Reply(const DevAccount&)>& answer) const;
    // "token not valid", as every function for signed-in users answers a stranger.
    static Reply tokenRefused();
    // The logout's answer: the token the request names with its "userId" is ended (every function,
    // and the room logins refuse it from now on, and the room connections that logged in with it are
    // closed), or tokenRefused() when it names none. The account's next login is given a new one.
    Reply logout(const Request& request) const;
    // The answer at kTokenCheckPath. The pair travels in the body, never in the address.
    Reply checkToken(const Request& request) const;
    // Gives an account whose token a logout ended a new one; every login calls it before answering.
    static void renewEndedToken(DevAccount& account);
    void addAccount(const DevAccount& account);
    // A token no one can guess: 128 random bits, in hex. Every new account gets one.
    static QString newToken();
    // Gives each account whose token is missing or guessable (the seed's fixed ones, which tests
    // sign in with, and the "dev-token-<id>" of states written before) a new one of its own;
    // answers how many. luvo-devserver does so at its start, before it answers anyone.
    int issueOwnTokens() const;
    // Logins answered with success, by function.
    int logins() const;

    // For the other account functions that share these accounts (registration, SMS codes):
    // whether the keys are usable and "sv" matches the fields; a scrambled field read back (only
    // when scrambling it again gives the same text); the users recommended after a registration;
    // the fields of a login reply; the accounts changed under the lock (`nextUserId` is where the
    // counter of new accounts stands: takeNewUserId takes from it).
    bool signatureHolds(const Request& request) const;
    std::optional<QString> credential(const Request& request, const char* field) const;
    QJsonArray recommended() const;
    static QJsonObject loginReply(const DevAccount& account);
    // Fields another service adds to every password or outside-platform login's reply (the
    // follow counts, from the follow relation); called with the accounts locked, so it must not
    // call back into this service.
    using LoginExtras = std::function<QJsonObject(int userId)>;
    void setLoginExtras(LoginExtras extras) const;
    // Who hears what an account did (kDeedRegister, ...), told by the function that did it once its
    // change is made: the new-user tasks mark the task done. Called on the server's thread, at times
    // with the accounts locked, so it must take no lock but its own service's.
    using Deeds = std::function<void(int userId, const QString& deed)>;
    void setDeeds(Deeds deeds) const;
    // Tells the deed; not with the accounts locked (withAccounts), as it takes the same lock.
    void tellDeed(int userId, const QString& deed) const;
    void withAccounts(const std::function<void(std::vector<DevAccount>& accounts, int& nextUserId)>& change) const;
    // The id a new account takes: the counter's next that no account holds, below the guest ids;
    // nullopt when none is left.
    static std::optional<int> takeNewUserId(const std::vector<DevAccount>& accounts, int& nextUserId);
    // A new guest id: the guest counter's next that no account holds. The counter is kept with the
    // accounts, so a restart never hands out an id again.
    int newGuestId() const;
    // One account changed under the lock (only its record is written again); false when there is none.
    bool withAccount(int userId, const std::function<void(DevAccount& account)>& change) const;
    // Every account read under the lock, nothing changed.
    void forEachAccount(const std::function<void(const DevAccount& account)>& read) const;

    // The accounts (passwords hashed, balances in "money") and both counters, kept across runs.
    KeptArea kept() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
