// The group chat service's one request call: a stanza goes out on the stream and its reply, matched
// by element id, comes back to the callbacks of the object that asked, only while that object lives.
//
//   auto request = ...; // an <iq> with an id
//   connection.sendIq(this, request,
//       [this, groupId](const XmlElementPtr& reply) {          // type="result"
//           ...
//       },
//       [this, groupId](const LuvoXMPPRequest::Failure& failure) { // type="error", or none in 30 s
//           const LuvoXMPPErrorMsgPtr error = failure.error(groupId);
//           ...
//       });
//
// Nothing to keep: a reply (or time-out) after `owner` is destroyed runs neither callback. A
// request is sent first and tracked after, so a send that finds the stream down (and starts a new
// login, which forgets every request then pending) still ends with its time-out.
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPMsg.h"

#include "platform/xmpp/xml_element.h"

#include <functional>

namespace LuvoXMPPRequest {

// Why a request brought no result.
struct Failure {
    XmlElementPtr reply; // the server's answer that is not a result; null: none within the time-out

    bool isNoReply() const { return !reply; }
    // The record the service's failure events carry: the server's code with its texts, 0 for an
    // answer without an error element, 504 without an answer; naming what the request was about,
    // so a screen tells its own failures from another's.
    LuvoXMPPErrorMsgPtr error(int groupId = 0, int applicationId = 0) const;
};

using ReplyHandler = std::function<void(const XmlElementPtr& reply)>;
using FailureHandler = std::function<void(const Failure&)>;

// The code a request that got no answer in time fails with.
inline constexpr int kNoReplyCode = 504;

// The server's <error> element as an error record with the texts the screens show for the codes
// the group service uses; null without an element.
LuvoXMPPErrorMsgPtr errorProcessor(const XmlElementPtr& error);

} // namespace LuvoXMPPRequest
