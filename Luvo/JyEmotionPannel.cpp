#include "Luvo/JyEmotionPannel.h"

#include "Luvo/CommonTools/LuvoIconManager.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"

#include <QFileInfo>

namespace {

struct Code {
    const char* text;
    bool localized;
};

constexpr Code kCodes[] = {
    {"/鼓掌", false}, {"/up", false},   {"/亲吻", true},    {"/来电", true},  {"/贱笑", true},  {"/陶醉", false},
    {"/兴奋", true},  {"/偷笑", false}, {"/挖鼻孔", false}, {"/衰", false},   {"/流汗", false}, {"/伤心", true},
    {"/鬼脸", true},  {"/狂笑", false}, {"/可怜", true},    {"/气愤", true},  {"/惊吓", true},  {"/困了", false},
    {"/再见", true},  {"/感动", true},  {"/晕", true},      {"/给力", true},  {"/囧", false},   {"/窃笑", true},
    {"/疑问", true},  {"/装逼", true},  {"/抱歉", false},   {"/鼻血", false}, {"/鄙视", true},  {"/发呆", true},
    {"/害羞", false}, {"/可爱", true},  {"/呕吐", true},    {"/睡觉", true},  {"/委屈", false},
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
