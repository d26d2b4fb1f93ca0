#include "Luvo/JyEmotionPannel.h"

#include "Luvo/CommonTools/LuvoEmoticons.h"
#include "Luvo/CommonTools/LuvoIconManager.h"

#include "platform/uikit/button.h"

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
    return LuvoEmoticons::codes();
}

QString JyEmotionPannel::networkForm(int index)
{
    return LuvoEmoticons::networkForm(index);
}

void JyEmotionPannel::addTargetAndAction(QObject* target, std::function<void(const QString& code)> action)
{
    target_ = target;
    action_ = std::move(action);
}
