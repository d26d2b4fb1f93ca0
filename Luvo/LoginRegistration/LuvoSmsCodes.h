// What the registration, phone-number and code screens share: the digit-field rule, the replies to
// a code request, and signing a newly registered user in. Main thread.
#pragma once

#include "platform/uikit/text_input.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>

class Button;
class HttpRequestSendSMSParam;
class LuvoBaseViewController;
class MeInfo;
struct LuvoScreenContext;

namespace LuvoSmsCodes {

// Purposes of a code ("smsType").
inline constexpr int kSmsTypeRegister = 8;
inline constexpr int kSmsTypeFindPassword = 2;
inline constexpr int kSmsTypeBindPhone = 4;

inline constexpr int kPhoneNumLength = 11;
inline constexpr int kCodeLength = 6;

// Replies to a code request.
inline constexpr int kTagLimitReached = 1220009;
inline constexpr int kTagNotRegistered = 1220011;
inline constexpr int kTagRegistered = 1220012;

// A non-empty text of the decimal digits 0 to 9 only.
bool isAllDigits(const QString& text);

// The rule of a field that takes a number of `length` digits (a phone number, a code): a single
// space or line feed is refused; deleting is accepted and disables `next` unless `length`
// characters remain; typed or pasted text is taken only when all of it is digits, and once the
// text would reach `length` the field holds its first `length` characters, `next` is enabled and
// the change itself is refused.
bool shouldChangeDigits(TextField* field, TextRange range, const QString& replacement, int length, Button* next);

enum class CodeReply { Failed, Sent, LimitReached, NotRegistered, Registered };
// By the reply's TagCode (LuvoRequest::kNoReply without one).
CodeReply codeReplyOf(int tagCode);
// The title and text keys of the notice for 1220009, by purpose.
std::pair<QString, QString> limitNoticeKeys(int smsType);
// Answers a request for a code on the screen that sent it: the code screen once it is sent, else the
// limit notice (through `showLimitNotice`, with its localized title and text) or the outcome's toast.
void showCodeReply(LuvoBaseViewController* screen, const HttpRequestSendSMSParam& sent, int tagCode,
                   const std::function<void(const QString& title, const QString& text)>& showLimitNotice);

// The steps every login ends with, through the signing-in screen's doors: push, the Me tab, the
// counts, group chat, emoticons.
void afterLoginCalls(const LuvoScreenContext& context);

// Signs a newly registered user in from the registration reply: the recommended users and
// "loginResult" into `myInfo`, which becomes the current user; the stored login (`loginName` is
// both the account name and the remembered name, `credential` the scrambled pair); the
// after-registration profile pushed over `screen`; the first-recharge check and the after-login
// steps.
void signInAfterRegistration(LuvoBaseViewController* screen, const std::shared_ptr<MeInfo>& myInfo,
                             const QVariantMap& reply, const QString& loginName, const QString& credential);

} // namespace LuvoSmsCodes
