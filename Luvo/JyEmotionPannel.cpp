#include "Luvo/JyEmotionPannel.h"

#include "Luvo/CommonTools/LuvoIconManager.h"

#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/button.h"

#include <QFileInfo>

namespace {

struct Code {
    const char* text;
    bool localized;
};

constexpr Code kCodes[] = {
    {"/鼓掌", false},         {"/up", false},           {textKey("/亲吻"), true}, {textKey("/来电"), true},
    {textKey("/贱笑"), true}, {"/陶醉", false},         {textKey("/兴奋"), true}, {"/偷笑", false},
    {"/挖鼻孔", false},       {"/衰", false},           {"/流汗", false},         {textKey("/伤心"), true},
    {textKey("/鬼脸"), true}, {"/狂笑", false},         {textKey("/可怜"), true}, {textKey("/气愤"), true},
    {textKey("/惊吓"), true}, {"/困了", false},         {textKey("/再见"), true}, {textKey("/感动"), true},
    {textKey("/晕"), true},   {textKey("/给力"), true}, {"/囧", false},           {textKey("/窃笑"), true},
    {textKey("/疑问"), true}, {textKey("/装逼"), true}, {"/抱歉", false},         {"/鼻血", false},
    {textKey("/鄙视"), true}, {textKey("/发呆"), true}, {"/害羞", false},         {textKey("/可爱"), true},
    {textKey("/呕吐"), true}, {textKey("/睡觉"), true}, {"/委屈", false},
};

} // namespace

JyEmotionPannel::JyEmotionPannel(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    setObjectName(QStringLiteral("emotionPannel"));
    setViewBackgroundColor(this, QColor(245, 245, 245));
    const QStringList codes = getAllEmotions();
    for (int i = 0; i < codes.size(); ++i) {
        const int row = i / 7;
        const int column = i % 7;
        auto* button = new Button(QRectF(kCell * column + 1, kCell * row, kCell, kCell), this);
        button->setObjectName(QStringLiteral("emotion%1").arg(i));
        button->setImageForState(LuvoIconManager::getEmotionIcon(i));
        const QString code = codes.at(i);
        button->addTarget(this, [this, code](Button*) {
            if (target_ && action_)
                action_(code);
        });
    }
}

QStringList JyEmotionPannel::getAllEmotions()
{
    QStringList codes;
    for (const Code& code : kCodes) {
        const QString text = QString::fromUtf8(code.text);
        codes << (code.localized ? localizedString(text) : text);
    }
    return codes;
}

QString JyEmotionPannel::networkForm(int index)
{
    return QStringLiteral("[x_%1]").arg(QFileInfo(LuvoIconManager::getEmotionIconName(index)).completeBaseName());
}

void JyEmotionPannel::addTargetAndAction(QObject* target, std::function<void(const QString& code)> action)
{
    target_ = target;
    action_ = std::move(action);
}
