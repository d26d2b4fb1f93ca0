/*
 * Text helpers that keep no state between calls; the path builders start from the sandbox's caches
 * folder and hand their result to one shared containment check. A null string is the refusal
 * answer of those builders and of the percent decoder, so callers must tell null from empty.
 */
#include "Luvo/CommonTools/StringAdditions.h"

#include "platform/sandbox.h"

#include <QDir>
#include <QStringDecoder>
#include <QUrl>

namespace {

// `path` cleaned, when it lies inside `folder` (and is not the folder itself); else null.
QString insideFolder(const QString& folder, const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    const QString root = QDir::cleanPath(folder);
    // The added slash stops a sibling from matching on its prefix: with root /c/caches,
    // /c/caches2/x is refused.
    return cleaned.startsWith(root + u'/') ? cleaned : QString();
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

namespace StringAdditions {

QString trim(const QString& text)
{
    return text.trimmed();
}

unsigned int unicodeLengthOfString(const QString& text)
{
    unsigned int sum = 0;
    for (const QChar unit : text)
        sum += unit.unicode() < 128 ? 1 : 2;
    // Rounds half units up: one Latin letter and one Chinese character sum to 3, giving 1 + 1 = 2.
    return sum / 2 + sum % 2;
}

bool isDigitSymbol(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar unit : text) {
        if (!unit.isDigit())
            return false;
    }
    return true;
}

QString appendForPath(const QString& text)
{
    const QString caches = Sandbox::cachesPath();
    return insideFolder(caches, caches + u'/' + text);
}

QString getFilePathWithDirWithUserIDFile(const QString& dir, int userId, const QString& file)
{
    const QString caches = Sandbox::cachesPath();
    const QString folder = insideFolder(caches, caches + u'/' + dir + QString::number(userId));
    if (folder.isNull())
        return {};
    // Checked against the user's folder, since "../x" could still lie inside caches. Both checks
    // precede mkpath, so a refused path creates nothing.
    const QString path = insideFolder(folder, folder + u'/' + file);
    if (path.isNull())
        return {};
    QDir().mkpath(folder);
    return path;
}

QString URLEncodedString(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString URLDecodedString(const QString& text)
{
    if (text.isNull())
        return {};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%')
            continue;
        // fromPercentEncoding does not report malformed escapes, so they are caught here; "%4"
        // fails because i + 2 reaches the size.
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
            return {};
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Assigning to QString runs the conversion, so hasError must come after it.
    QString decoded = decoder.decode(QByteArray::fromPercentEncoding(text.toUtf8()));
    if (decoder.hasError())
        return {};
    if (decoded.isNull())
        decoded = QLatin1String(""); // an empty text stays an empty text, not no text
    return decoded;
}

QString joinPath(const QString& prefix, const QString& path)
{
    if (prefix.isEmpty())
        return path;
    QString head = prefix;
    // "a//" and "/b" give "a/b"; a prefix of only slashes becomes empty, giving "/b".
    while (head.endsWith(QLatin1Char('/')))
        head.chop(1);
    QString tail = path;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    return head + QLatin1Char('/') + tail;
}

} // namespace StringAdditions
