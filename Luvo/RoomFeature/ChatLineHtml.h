// The room chat's lines as HTML fragments, one builder per line kind, from room frames (JSON
// objects as maps). Every text from outside (nicknames, chat, gift names, units, addresses) is
// HTML-escaped before it is placed; emoticon codes are turned into pictures after that, so a
// fragment can never carry markup or script of a sender's making. No widgets; any thread.
#pragma once

#include <QString>
#include <QTimeZone>
#include <QVariantMap>

// A person named by a line that is built from records rather than a frame (silence, kick).
struct ChatPerson {
    int isMys = 0;
    qint64 userId = 0;
    QString nickname;
};

class ChatLineHtml {
public:
    // `myUserId` names the lines whose person is the current user ("Me"); the clock's times are
    // shown in `zone`.
    explicit ChatLineHtml(qint64 myUserId = 0, const QTimeZone& zone = QTimeZone::systemTimeZone());

    void setMyUserId(qint64 userId) { myUserId_ = userId; }
    void setTimeZone(const QTimeZone& zone) { zone_ = zone; }

    QString chat(const QVariantMap& frame) const;                      // 10010209
    QString gift(const QVariantMap& frame, const QString& icon) const; // 10010208
    QString subtitle(const QVariantMap& frame) const;                  // 10010300
    QString systemAlert(const QVariantMap& frame) const;               // 60000002
    QString sunShine(const QVariantMap& frame) const;
    QString sunShineAward(const QVariantMap& frame) const;
    QString redPaperResult(const QVariantMap& frame) const;
    QString freshRedPaper(const QVariantMap& frame, const QString& icon) const;
    QString userIn(const QVariantMap& frame) const; // 20020123
    QString award(const QVariantMap& frame) const;  // 20020132
    QString luckyStar(const QVariantMap& frame, const QString& icon) const;
    QString silence(const ChatPerson& silenced, const ChatPerson& by) const;
    QString kick(const ChatPerson& kicked, const ChatPerson& by, int minutes) const;
    // A notice line: `text` with its {vip0}/{vip1} badges and {login} (the web site's login link),
    // and a link when `addition` is given.
    QString notice(const QString& text, const QString& addition = QString()) const;
    static QString loginLink();
    // The number a notice's link reports when tapped.
    static int noticeCode(const QString& text);

    // "HH:mm" of "i" (else "giveTime") in milliseconds since 1970; null without a time.
    QString messageTime(const QVariantMap& frame) const;

    // Text as HTML character data or a quoted attribute value.
    static QString escape(const QString& text);
    // "[x_01ab]" codes of escaped text become their emoticon pictures.
    static QString replaceEmoticons(const QString& escapedText);
    // A fragment as the argument of a page call in double quotes.
    static QString escapeCallArgument(const QString& fragment);

private:
    QString nameOrMe(qint64 userId, const QString& nickname) const;
    QString timePrefix(const QVariantMap& frame, bool withSpace = true) const;

    qint64 myUserId_ = 0;
    QTimeZone zone_;
};
