// An XMPP address split into user part, domain and resource ("user@domain/resource").
#pragma once

#include <QString>

class XmppJID {
public:
    XmppJID() = default;
    XmppJID(QString user, QString domain, QString resource = {});
    static XmppJID jidWithString(const QString& text);

    const QString& user() const { return user_; }
    const QString& domain() const { return domain_; }
    const QString& resource() const { return resource_; }
    QString bare() const;
    QString full() const;
    // The domain alone decides: "user@" yields an empty address although its user part is set.
    bool isEmpty() const { return domain_.isEmpty(); }
    // Compares the three parts exactly, case included, so two resources of one user are different
    // addresses.
    bool operator==(const XmppJID& other) const = default;

private:
    QString user_;
    QString domain_;
    QString resource_;
};
