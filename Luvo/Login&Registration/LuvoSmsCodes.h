// What the registration, phone-number and code screens share: the digit-field rule, the replies to
// a code request, sending a request off the main queue, and signing a newly registered user in.
// Main thread, except send's request.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"

#include "platform/dispatch.h"
#include "platform/uikit/text_input.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Button;
class HttpRequestSendSMSParam;
class LuvoBaseViewController;
class MeInfo;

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

// The reply as a JSON object with its TagCode; nullopt for no reply or anything else.
std::optional<QVariantMap> replyObject(const QString& reply);
int tagCodeOf(const QVariantMap& reply);

enum class CodeReply { Failed, Sent, LimitReached, NotRegistered, Registered };
CodeReply codeReplyOf(const QString& reply);
// The title and text keys of the notice for 1220009, by purpose.
std::pair<QString, QString> limitNoticeKeys(int smsType);
// Answers a request for a code on the screen that sent it: the code screen once it is sent, else the
// limit notice (through `showLimitNotice`, with its localized title and text) or the outcome's toast.
void showCodeReply(LuvoBaseViewController* screen, const HttpRequestSendSMSParam& sent, const QString& reply,
                   const std::function<void(const QString& title, const QString& text)>& showLimitNotice);

// Sends `param` on a global queue; `handle(screen, param, replyText)` runs on the main queue while
// `screen` lives (a null reply text: no reply).
template <class Screen, class Param, class Handle>
void send(Screen* screen, std::shared_ptr<Param> param, Handle handle)
{
    QPointer<Screen> guard(screen);
    Dispatch::global([guard, param, handle] {
        const QString reply = HttpSyncRequest::requestWithPostObject(*param);
        Dispatch::main([guard, param, handle, reply] {
            if (guard)
                handle(guard.data(), param, reply);
        });
    });
}

// The steps every login ends with: push, the Me tab, the counts, group chat, emoticons.
void afterLoginCalls();

// Signs a newly registered user in from the registration reply: the recommended users and
// "loginResult" into `myInfo`, which becomes the current user; the stored login (`loginName` is
// both the account name and the remembered name, `credential` the scrambled pair); the
// after-registration profile pushed over `screen`; the first-recharge check and the after-login
// steps.
void signInAfterRegistration(LuvoBaseViewController* screen, const std::shared_ptr<MeInfo>& myInfo,
                             const QVariantMap& reply, const QString& loginName, const QString& credential);

} // namespace LuvoSmsCodes
