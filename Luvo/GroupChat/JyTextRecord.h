// Text records: the text as it travels (classic emoticons in their network form) and the markup
// the cells draw, made once at creation.
#pragma once

#include "Luvo/GroupChat/JyBaseChatRecord.h"

class JyTextRecord : public JyBaseChatRecord {
public:
    JyTextRecord(double timeStamp, int userId, const QString& textNetwork);
    Kind kind() const override { return Kind::Text; }

    const QString& strTextNetwork() const { return strTextNetwork_; }
    const QString& strTextHtml() const { return strTextHtml_; }

    static QString replaceNetwork2Html(const QString& text);

private:
    QString strTextNetwork_;
    QString strTextHtml_;
};

class JyMyTextRecord : public JyTextRecord {
public:
    JyMyTextRecord(double timeStamp, const QString& textNetwork);
    int* monitorCounter() override { return &monitorCount; }
    int monitorCount = 0;
};

class JySomeoneTextRecord : public JyTextRecord, public JySenderDetails {
public:
    JySomeoneTextRecord(double timeStamp, int userId, const QString& textNetwork);
};
