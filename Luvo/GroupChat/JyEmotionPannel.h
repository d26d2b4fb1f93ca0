// The one-page picker of the 35 classic emoticons under the room's chat input: a 7 x 5 grid of
// 45-point buttons; a tap hands the emoticon's code text to the action.
#pragma once

#include "platform/uikit/view.h"

#include <QStringList>

#include <functional>

class JyButton;

class JyEmotionPannel : public View {
    Q_OBJECT
public:
    static constexpr qreal kCell = 45;
    static constexpr qreal kHeight = 5 * kCell;

    explicit JyEmotionPannel(const QRectF& frame = QRectF(0, 0, 320, kHeight), QWidget* parent = nullptr);

    // The codes ("/鼓掌", "/up", ...) in picture order, some through the string table; built afresh
    // on every call.
    static QStringList getAllEmotions();
    // The network form of code `index`: "[x_<picture name without extension>]".
    static QString networkForm(int index);

    void addTargetAndAction(QObject* target, std::function<void(const QString& code)> action);

private:
    void onEmotionTapped(JyButton* button);

    QPointer<QObject> target_;
    std::function<void(const QString&)> action_;
};
