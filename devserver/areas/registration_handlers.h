// The registration side of the account server, over the same accounts as AccountService: user-name
// registration (40001001), SMS codes (10001022) and what they complete — registration by phone
// number (40001011), password recovery (40000010) and phone binding (10001018) — and the profile
// written after a registration (10005002, 10001008).
//
// No SMS leaves the machine: every code goes to an outbox that tests read (number, purpose, code)
// and to the log callback (`make run` prints it). A code is good for the number and purpose it was
// sent for until it is used or a newer one replaces it. Replies use the functions' own codes:
//   40001001  0, 1020103 name taken, 1020106 name refused, 1020105 no id left (also 40001011's)
//   10001022  0, 1220009 limit reached, 1220011 number unknown (purpose 2), 1220012 number taken
//             (purposes 8 and 4), 1220002 not a mobile number, 1220003 unknown purpose
//   40001011  0, 1310012 wrong code, 1310102 guest id already activated, 1310103 number taken
//   40000010  0, 1290002 no account has this number, 1290009 wrong code
//   10001018  0, 1180009 wrong code, 1180102 account already has a number, 1180103 number taken
//   10005002  0, 5020102 nickname taken (nickname, gender and city: each only when the request
//             names it);  10001008  0 (the follows are recorded)
//   token-checked functions  30001005 token not valid; signed functions  90000407 bad signature
// Other codes (1020108, 1310105, ...) are scripted with DevServer::queueFuncReply.
//
// A registration, a nickname change, the follows after a registration and a phone bound (or
// registered with) are told as the account's deeds (AccountService::tellDeed), which the new-user
// tasks mark done.
//
// A phone registration activates the guest id it carries (the new account takes that id), or
// takes a fresh id without one (an id outside the guests' range is no guest id); its password is made by the server and handed back once in
// "udpd" (the "userId:password" text in the form the client's decoder reads).
//
//   RegistrationService registration(accounts);   // shares the AccountService's accounts
//   registration.install(devServer());
//   ... the client asks for a code ...
//   registration.outbox().last().code;
#pragma once

#include "devserver/areas/account_handlers.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace luvo::devserver {

inline constexpr char kFuncRegister[] = "40001001";
inline constexpr char kFuncSendSms[] = "10001022";
inline constexpr char kFuncRegisterViaPhone[] = "40001011";
inline constexpr char kFuncLookingForPassword[] = "40000010";
inline constexpr char kFuncBindingPhone[] = "10001018";
inline constexpr char kFuncUpdateMyInfo[] = "10005002";
inline constexpr char kFuncUpdateInfoAfterRegister[] = "10001008";

inline constexpr int kSmsRegister = 8;
inline constexpr int kSmsFindPassword = 2;
inline constexpr int kSmsBindPhone = 4;

inline constexpr int kTagCodeNameInUse = 1020103;
inline constexpr int kTagCodeNameRefused = 1020106;
inline constexpr int kTagCodeSmsLimit = 1220009;
inline constexpr int kTagCodeSmsNotRegistered = 1220011;
inline constexpr int kTagCodeSmsRegistered = 1220012;
inline constexpr int kTagCodeSmsBadNumber = 1220002;
inline constexpr int kTagCodeSmsBadPurpose = 1220003;
inline constexpr int kTagCodePhoneWrongCode = 1310012;
inline constexpr int kTagCodeGuestActivated = 1310102;
inline constexpr int kTagCodePhoneRegistered = 1310103;
inline constexpr int kTagCodeRecoveryNotBound = 1290002;
inline constexpr int kTagCodeRecoveryWrongCode = 1290009;
inline constexpr int kTagCodeBindWrongCode = 1180009;
inline constexpr int kTagCodeBindAlreadyBound = 1180102;
inline constexpr int kTagCodeBindNumberTaken = 1180103;
inline constexpr int kTagCodeNicknameTaken = 5020102;
// A nickname longer than kNicknameMaxLength, or with a character XML does not allow, is refused.
// The application itself takes 10; registrations and outside platforms name some longer.
inline constexpr int kTagCodeNicknameRefused = 5020103;

struct SmsMessage {
    QString phoneNum; // decimal
    int smsType = 0;
    QString code; // six digits
};

// One accepted after-registration update.
struct ProfileUpdate {
    QString funcTag;
    int userId = 0;
    QJsonObject parameter;
};

class RegistrationService {
public:
    explicit RegistrationService(AccountService accounts, const QString& seedFile = {});
    void install(DevServer& server) const;

    QList<SmsMessage> outbox() const;
    // Codes sent to one number for one purpose before 1220009 answers (default 5).
    void setSmsLimit(int perNumberAndPurpose);
    // Each code sent is also handed here (on the server's thread).
    void setLog(std::function<void(const SmsMessage&)> log);
    // Accepted 10005002 and 10001008 requests, in order.
    QList<ProfileUpdate> profileUpdates() const;

    // The server's "udpd" for a text (Base64 of three-character groups); what decodeUDPD reads.
    QString udpd(const QString& text) const;

private:
    // The endpoints, in the order install() registers them.
    Reply registerByName(const Request& request) const;
    Reply sendSms(const Request& request) const;
    Reply registerByPhone(const Request& request) const;
    Reply recoverPassword(const Request& request) const;
    Reply bindPhone(const Request& request) const;
    Reply updateMyInfo(const Request& request) const;
    Reply updateAfterRegister(const Request& request) const;

    struct State;
    AccountService accounts_;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
