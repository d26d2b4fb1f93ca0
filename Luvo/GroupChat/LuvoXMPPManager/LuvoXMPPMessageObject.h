// One stored group message. The body is kept as its compact XML text (`bodyStr`, what the store
// holds) and as the parsed element, made from the text on first use. The readers look the body's
// elements up by name; a message without a body reads as empty. One thread uses an object.
#pragma once

#include "platform/xmpp/xml_element.h"

#include <QSizeF>
#include <QString>

#include <memory>

class LuvoXMPPMessageObject {
public:
    qint64 objectID = 0; // the store's row; 0 before it is stored
    int accountId = 0;   // the logged-in user whose store holds it
    int groupId = 0;
    int userId = 0;       // the sender
    double timestamp = 0; // ms since 1970, as the group server stamped it
    int notfetchedCount = 0;

    const QString& bodyStr() const { return bodyStr_; }
    void setBodyStr(const QString& text);
    XmlElementPtr body() const;
    void setBody(const XmlElementPtr& body);

    QString msgId() const;
    uint msgType() const;
    QString text() const;
    QString thumbUrl() const;
    QString largeUrl() const;
    QString originalUrl() const;
    QSizeF originalSize() const;
    int duration() const;
    QString audioUrl() const;
    bool isAudioPlayed() const;
    QString getGifName() const;
    int getFacePackId() const;
    // The display text of a system notice about the sender, named `name` (its id when null).
    QString systemNotice(const QString& name = {}) const;

private:
    XmlElementPtr child(const char* name) const;
    QString childText(const char* name) const; // null when absent

    QString bodyStr_;
    mutable XmlElementPtr body_;
    mutable bool parsed_ = false;
};
using LuvoXMPPMessageObjectPtr = std::shared_ptr<LuvoXMPPMessageObject>;
