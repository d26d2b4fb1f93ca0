// Request classes for the typed request call's tests. Each takes the kind, the function number
// and the fields of a real request class and names a user list as its reply, so every road can
// bring records back.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequests.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/HttpResponseResult.h"

#include <QVariantList>

class UserListReply : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QVariantList, userList)
};

class EncodedUserList : public HttpRequestGuestUIDParam {
    Q_GADGET
    LUVO_REQUEST(EncodedUserList, "40000016", UserListReply)
};

class PaymentS0UserList : public HttpRequestPayPalParam {
    Q_GADGET
    LUVO_REQUEST(PaymentS0UserList, "10005901", UserListReply)
};

class PaymentS1UserList : public HttpRequestPayPalSuccessParam {
    Q_GADGET
    LUVO_REQUEST(PaymentS1UserList, "10005902", UserListReply)
};

class PaymentEntranceUserList : public HttpRequestIAPProdListParam {
    Q_GADGET
    LUVO_REQUEST(PaymentEntranceUserList, "10005034", UserListReply)
};

class MainUserList : public HttpRequestFollowsParam {
    Q_GADGET
    LUVO_REQUEST(MainUserList, "10003003", UserListReply)
};

// A charge class written without LUVO_REQUEST: it would take its parent's road.
class UndeclaredCharge : public HttpRequestUnionPayParam {
    Q_GADGET
    LUVO_OBJECT
};
