#include "Luvo/CommonTools/LuvoEmoticons.h"

#include "platform/string_table.h"
#include "platform/text_key.h"

#include <QRegularExpression>

namespace LuvoEmoticons {

namespace {

constexpr std::array<Row, kCount> kTable = {{
    {"/鼓掌", false, "01good.gif", "01good"},
    {"/up", false, "02up.gif", "02up"},
    {textKey("/亲吻"), true, "03kiss.gif", "03kiss"},
    {textKey("/来电"), true, "04fil.gif", "04fil"},
    {textKey("/贱笑"), true, "05trick.gif", "05trick"},
    {"/陶醉", false, "06revel.gif", "06revel"},
    {textKey("/兴奋"), true, "07excited.gif", "07excited"},
    {"/偷笑", false, "08laugh.gif", "08laugh"},
    {"/挖鼻孔", false, "09indecent.gif", "09indecent"},
    {"/衰", false, "10badluck.gif", "10badluck"},
    {"/流汗", false, "11drop.gif", "11drop"},
    {textKey("/伤心"), true, "12grief.gif", "12grief"},
    {textKey("/鬼脸"), true, "13grimace.gif", "13grimace"},
    {"/狂笑", false, "14laughing.gif", "14laughing"},
    {textKey("/可怜"), true, "15lovely.gif", "15lovely"},
    {textKey("/气愤"), true, "16rage.gif", "16rage"},
    {textKey("/惊吓"), true, "17scare.gif", "17scare"},
    {"/困了", false, "18sleep.gif", "18sleep"},
    {textKey("/再见"), true, "19bye.gif", "19bye"},
    {textKey("/感动"), true, "20moving.gif", "20moving"},
    {textKey("/晕"), true, "21dizzy.gif", "21dizzy"},
    {textKey("/给力"), true, "22awesome.gif", "22awesome"},
    {"/囧", false, "23jiong.gif", "23jiong"},
    {textKey("/窃笑"), true, "24snicker.gif", "24snicker"},
    {textKey("/疑问"), true, "25doubt.gif", "25doubt"},
    {textKey("/装逼"), true, "26guise.gif", "26guise"},
    {"/抱歉", false, "27sorry.gif", "27sorry"},
    {"/鼻血", false, "28nosebleed.gif", "28nosebleed"},
    {textKey("/鄙视"), true, "29contempt.gif", "29contempt"},
    {textKey("/发呆"), true, "30idle.gif", "30idle"},
    {"/害羞", false, "31ashamed.gif", "31ashamed"},
    {textKey("/可爱"), true, "32lovely.gif", "32lovely"},
    {textKey("/呕吐"), true, "33vomit.gif", "33vomit"},
    {textKey("/睡觉"), true, "34sleeping.gif", "34sleeping"},
    {"/委屈", false, "35grievance.gif", "35grievance"},
}};

bool inTable(int index)
{
    // Taken as unsigned, so negative indexes are out of the table too.
    return unsigned(index) < kTable.size();
}

} // namespace

const std::array<Row, kCount>& table()
{
    return kTable;
}

QString pictureName(int index)
{
    return inTable(index) ? QString::fromLatin1(kTable[unsigned(index)].picture) : QString();
}

QString networkForm(int index)
{
    if (!inTable(index))
        return {};
    return QStringLiteral("[x_%1]").arg(QLatin1String(kTable[unsigned(index)].networkName));
}

QStringList codes()
{
    QStringList out;
    for (const Row& row : kTable) {
        const QString code = QString::fromUtf8(row.code);
        out << (row.stringTable ? localizedString(code) : code);
    }
    return out;
}

QString textToNetwork(const QString& text)
{
    QString out = text;
    const QStringList all = codes();
    for (int i = 0; i < all.size(); ++i)
        out.replace(all.at(i), networkForm(i));
    return out;
}

QString replaceNetworkCodes(const QString& text, const QString& replacement)
{
    static const QRegularExpression code(QStringLiteral("\\[x_([0-9]{2}[a-z]{2,})]"));
    QString out = text;
    return out.replace(code, replacement);
}

QString replaceNetwork2Html(const QString& text)
{
    QString out = text;
    out.replace(u'>', QLatin1String("&gt;"));
    out.replace(u'<', QLatin1String("&lt;"));
    return replaceNetworkCodes(out, QStringLiteral("<img src='\\1.gif' width=20 height=20/>"));
}

} // namespace LuvoEmoticons
