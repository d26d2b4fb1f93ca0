// Text checks: the bad-word filter and test, nickname and user-name rules, digits, letters and
// mobile numbers. Positions and lengths are UTF-16 units throughout.
#include "Luvo/CommonTools/LuvoTools.h"

#include "platform/bundle.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <mutex>

namespace {

// The dictionary is built once on the main queue at launch and then read from any thread (the
// nickname test runs off the main queue): readers take a snapshot under the lock.
std::mutex dictionaryMutex;
std::shared_ptr<const LuvoTools::FilterDictionary> dictionary;

std::shared_ptr<const LuvoTools::FilterDictionary> currentDictionary()
{
    std::lock_guard lock(dictionaryMutex);
    return dictionary;
}

// Letters, marks and digits in the Unicode sense (Chinese characters included).
bool isAlphanumeric(QChar unit)
{
    return unit.isLetterOrNumber() || unit.isMark();
}

// The dictionary key of a character: upper-cased when it is a lower-case letter.
QString filterKey(QChar unit)
{
    return unit.isLower() ? QString(unit).toUpper() : QString(unit);
}

struct Match {
    qsizetype length = 0; // characters of the matched word
    qsizetype end = -1;   // position of the text character that completed it; -1: no match
};

// Looks for a listed word starting at `start`: characters outside the alphanumeric set are
// skipped, every other character extends the candidate, and the scan ends at the first one after
// which no word of `words` continues the candidate. The longest match wins (on a tie the last word
// in list order). With `firstOnly` the scan ends at the first match.
Match scanForWord(QStringView text, qsizetype start, const QStringList& words, bool firstOnly)
{
    Match match;
    QString candidate(text[start]);
    for (qsizetype position = start + 1; position < text.size(); ++position) {
        const QChar unit = text[position];
        if (!isAlphanumeric(unit))
            continue;
        candidate += unit;
        bool continued = false;
        for (const QString& word : words) {
            if (word.size() < candidate.size() || !word.startsWith(candidate, Qt::CaseInsensitive))
                continue;
            continued = true;
            if (word.size() == candidate.size())
                match = {word.size(), position};
        }
        if (!continued || (firstOnly && match.end >= 0))
            break;
    }
    return match;
}

bool containsBadWord(const QString& text)
{
    const auto words = currentDictionary();
    if (!words)
        return false;
    for (qsizetype position = 0; position < text.size(); ++position) {
        const auto found = words->constFind(QString(text[position]).toUpper());
        if (found == words->cend() || found->isEmpty())
            continue;
        if (scanForWord(text, position, *found, true).end >= 0)
            return true;
    }
    return false;
}

// Removes the characters of one set from both ends, then blanks and line ends from both ends of
// what is left: true when nothing remains. No text is not a pure text.
bool trimsToNothing(const QString& text, bool (*inSet)(QChar))
{
    if (text.isNull())
        return false;
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && inSet(text[begin]))
        ++begin;
    while (end > begin && inSet(text[end - 1]))
        --end;
    while (begin < end && text[begin].isSpace())
        ++begin;
    while (end > begin && text[end - 1].isSpace())
        --end;
    return begin == end;
}

} // namespace

QStringList LuvoTools::loadWordsFile(const QString& name)
{
    const QString path = Bundle::pathForResource(name);
    QFile file(path);
    if (path.isNull() || !file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return {};
    // Entries end at line feeds only; a carriage return stays part of its entry.
    return text.split(u'\n');
}

std::shared_ptr<const LuvoTools::FilterDictionary> LuvoTools::initFilterDic()
{
    std::lock_guard lock(dictionaryMutex);
    if (dictionary)
        return dictionary;
    auto built = std::make_shared<FilterDictionary>();
    for (const QString& word : loadWordsFile(QStringLiteral("words.txt"))) {
        if (!word.isEmpty())
            (*built)[filterKey(word[0])].append(word);
    }
    dictionary = std::move(built);
    return dictionary;
}

void LuvoTools::unInitFilterDic()
{
    std::lock_guard lock(dictionaryMutex);
    dictionary.reset();
}

QString LuvoTools::filterBadWords(const QString& text)
{
    const auto words = currentDictionary();
    if (!words)
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype position = 0;
    while (position < text.size()) {
        const QChar unit = text[position];
        const auto found = words->constFind(filterKey(unit));
        if (found == words->cend() || found->isEmpty() || position == text.size() - 1) {
            result += unit;
            ++position;
            continue;
        }
        const Match match = scanForWord(text, position, *found, false);
        if (match.end < 0) {
            result += unit;
            ++position;
            continue;
        }
        // Everything from the word's first character to its last, skipped characters included,
        // becomes as many asterisks as the word has characters.
        result += QString(match.length, u'*');
        position = match.end + 1;
    }
    return result;
}

bool LuvoTools::validTextContent(const QString& text)
{
    return !containsBadWord(text);
}

bool LuvoTools::validNickname(const QString& nickname)
{
    for (const QString& entry : loadWordsFile(QStringLiteral("nickname.txt"))) {
        if (!entry.isEmpty() && nickname.contains(entry, Qt::CaseInsensitive))
            return false;
    }
    return validTextContent(nickname);
}

bool LuvoTools::validUsernameLength(const QString& username)
{
    return !username.isNull() && username.size() >= 3 && username.size() < 17;
}

bool LuvoTools::validNicknameLength(const QString& nickname)
{
    return nickname.size() >= 3 && nickname.size() < 11;
}

bool LuvoTools::illegalCharacterUsername(const QString& username)
{
    // ASCII letters and digits, the CJK unified ideographs U+4E00 to U+9FA5, the CJK compatibility
    // ideographs U+F900 to U+FA2D, underscore, dot and minus.
    static const QRegularExpression illegal(QStringLiteral("[^a-zA-Z0-9\\x{4E00}-\\x{9FA5}\\x{F900}-\\x{FA2D}_.\\-]"));
    // Each UTF-16 unit is judged on its own: half of a surrogate pair is never allowed.
    for (const QChar unit : username) {
        if (unit.isSurrogate())
            return true;
    }
    return illegal.match(username).hasMatch();
}

bool LuvoTools::nicknameWithNumberLengthWithNickName(int limit, const QString& nickname)
{
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    qsizetype digits = 0;
    for (auto it = digit.globalMatch(nickname); it.hasNext(); it.next())
        ++digits;
    return digits > limit;
}

bool LuvoTools::isPureNumberWithText(const QString& text)
{
    return trimsToNothing(text, [](QChar unit) { return unit.isDigit(); });
}

bool LuvoTools::isPureEnglishWithText(const QString& text)
{
    // The platform's letter set: letters and marks in the Unicode sense.
    return trimsToNothing(text, [](QChar unit) { return unit.isLetter() || unit.isMark(); });
}

bool LuvoTools::isMobileNumber(const QString& text)
{
    // The whole text must match (no trailing line break); \d is an ASCII digit.
    static const QRegularExpression patterns[] = {
        // any operator
        QRegularExpression(
            QRegularExpression::anchoredPattern(QStringLiteral("^1(3[0-9]|5[0-35-9]|8[025-9]|7[0-9])\\d{8}$"))),
        // first operator
        QRegularExpression(
            QRegularExpression::anchoredPattern(QStringLiteral("^1(34[0-8]|(3[5-9]|5[0127-9]|8[278]|47)\\d)\\d{7}$"))),
        // third operator
        QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("^1((33|53|8[09])[0-9]|349)\\d{7}$"))),
        // second operator
        QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("^1(3[0-2]|5[56]|8[56]|7[0-9])\\d{8}$"))),
    };
    for (const QRegularExpression& pattern : patterns) {
        if (pattern.match(text).hasMatch())
            return true;
    }
    return false;
}
