// Text records: the text as it travels (classic emoticons in their network form) and the markup
// the cells draw, made once at creation. The markup shows at most kDisplayLimit characters of the
// text (then an ellipsis): a bubble of a whole book would cost its layout on every row pass, and
// the record keeps the whole text (copying, resending).
#pragma once

#include "Luvo/GroupChat/JyBaseChatRecord.h"

class JyTextRecord : public JyBaseChatRecord {
public:
    JyTextRecord(double timeStamp, int userId, const QString& textNetwork);
    Kind kind() const override { return Kind::Text; }

    const QString& strTextNetwork() const { return strTextNetwork_; }
    const QString& strTextHtml() const { return strTextHtml_; }

    static constexpr int kDisplayLimit = 2000;

    static QString replaceNetwork2Html(const QString& text);
    // The part of the text a bubble shows: all of it up to kDisplayLimit characters, else the
    // first ones (no emoticon code or character pair cut in two) and an ellipsis.
    static QString displayedPart(const QString& text);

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
