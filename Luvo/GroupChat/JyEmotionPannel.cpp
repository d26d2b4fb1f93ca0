/*
 * Builds one button for each emoticon code and passes the code of a tapped button to a single
 * registered action. The code travels as the button's user data, so a tap needs no lookup by
 * index. Taps do nothing until addTargetAndAction has supplied both a target and an action.
 */
#include "Luvo/GroupChat/JyEmotionPannel.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoEmoticons.h"
#include "Luvo/CommonTools/LuvoIconManager.h"

#include "Luvo/Common/JyControllers.h"

JyEmotionPannel::JyEmotionPannel(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    setObjectName(QStringLiteral("emotionPannel"));
    setViewBackgroundColor(this, LuvoPalette::kPanelBackground);
    const QStringList codes = getAllEmotions();
    for (int i = 0; i < codes.size(); ++i) {
        // Index 10 gives row 1 and column 3, so its button sits at x 136, y 45.
        const int row = i / 7;
        const int column = i % 7;
        auto* button = new JyButton(QRectF(kCell * column + 1, kCell * row, kCell, kCell), this);
        button->setObjectName(QStringLiteral("emotion%1").arg(i));
        button->setImageForState(LuvoIconManager::getEmotionIcon(i));
        button->setUserData(codes.at(i));
        button->addTarget(this, [this](Button* sender) { onEmotionTapped(static_cast<JyButton*>(sender)); });
    }
}

void JyEmotionPannel::onEmotionTapped(JyButton* button)
{
    // The host may have gone while the panel stayed.
    if (target_ && action_)
        action_(button->userData().toString());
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
    // One target is kept, so a second call replaces the first.
    target_ = target;
    action_ = std::move(action);
}
