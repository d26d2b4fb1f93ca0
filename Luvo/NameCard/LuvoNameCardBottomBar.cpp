#include "Luvo/NameCard/LuvoNameCardBottomBar.h"

#include "Luvo/Common/LuvoPalette.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

namespace {

constexpr qreal kButtonTitleFontSize = 15;

} // namespace

LuvoNameCardBottomBar::LuvoNameCardBottomBar(const QRectF& frame) : View(frame)
{
    setObjectName(QStringLiteral("bottomView"));
    setViewBackgroundColor(this, LuvoPalette::kBarBackground);
    const qreal width = frame.width();
    auto* line = new View(QRectF(0, 0, width, 0.6), this);
    setViewBackgroundColor(line, LuvoPalette::kHairline);
    const qreal third = width / 3;
    const auto barButton = [this](const QRectF& at, const char* name, const QString& title) {
        auto* button = new Button(at, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setTitleForState(title);
        button->setTitleFont(systemFontOfSize(kButtonTitleFontSize));
        button->setTitleColorForState(LuvoPalette::kAccent);
        return button;
    };
    const auto tell = [](const std::function<void()>& action) {
        if (action)
            action();
    };
    btnChat_ = barButton(QRectF(0, 0, third, kHeight), "btnChat", localizedString(QStringLiteral("私聊")));
    btnFollow_ = barButton(QRectF(third, 0, third, kHeight), "btnFollow", localizedString(QStringLiteral("关注")));
    btnUnfollow_ =
        barButton(QRectF(third, 0, third, kHeight), "btnUnfollow", localizedString(QStringLiteral("取消关注")));
    btnMore_ = barButton(QRectF(2 * third, 0, third, kHeight), "btnMore", QStringLiteral("···"));
    btnChat_->addTarget(this, [this, tell](Button*) { tell(onChat); });
    btnFollow_->addTarget(this, [this, tell](Button*) { tell(onFollow); });
    btnUnfollow_->addTarget(this, [this, tell](Button*) { tell(onUnfollow); });
    btnMore_->addTarget(this, [this, tell](Button*) { tell(onMore); });
    // Until the follow check answers, follow shows.
    setViewHidden(btnUnfollow_, true);
}

void LuvoNameCardBottomBar::dropChat()
{
    setViewHidden(btnChat_, true);
    const qreal half = viewBounds(this).width() / 2;
    for (Button* follow : {btnFollow_, btnUnfollow_})
        setViewCenter(follow, QPointF(half / 2, viewCenter(follow).y()));
    setViewCenter(btnMore_, QPointF(half + half / 2, viewCenter(btnMore_).y()));
}
