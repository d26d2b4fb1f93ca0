#include "Luvo/LoginRegistration/LuvoLoginPlatformRow.h"

#include "Luvo/Common/LuvoPalette.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

namespace {

constexpr QRectF kOtherTitleFrame(0, 0, 320, 20);

} // namespace

LuvoLoginPlatformRow::LuvoLoginPlatformRow(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    setObjectName(QStringLiteral("otherLoginBgView"));
    auto* otherTitle = new Label;
    otherTitle->setText(localizedString(QStringLiteral("Login with other accounts")));
    otherTitle->setTextAlignment(Qt::AlignCenter);
    otherTitle->setTextColor(LuvoPalette::kNoteText);
    setViewFrame(otherTitle, kOtherTitleFrame);
    addSubview(this, otherTitle);
    otherLoginView_ = new View;
    otherLoginView_->setObjectName(QStringLiteral("otherLoginView"));
    setViewFrame(otherLoginView_, {0, 34, 320, kPlatformButtonSize});
    addSubview(this, otherLoginView_);
}

void LuvoLoginPlatformRow::showPlatforms(const QList<int>& platforms, qreal width)
{
    for (int i = 0; i < platforms.size(); ++i) {
        const int index = platforms[i];
        auto* button = new Button;
        button->setObjectName(QStringLiteral("otherLoginButton%1").arg(index));
        setViewFrame(button,
                     {(kPlatformButtonSize + kPlatformButtonGap) * i, 0, kPlatformButtonSize, kPlatformButtonSize});
        button->setImageForState(Image::imageNamed(QStringLiteral("Login & Register_icon%1_normal").arg(index)));
        button->setImageForState(Image::imageNamed(QStringLiteral("Login & Register_icon%1_pressed").arg(index)),
                                 ControlStateHighlighted);
        setViewTag(button, kPlatformButtonTag + index);
        button->addTarget(this, [this, index](Button*) {
            if (onPlatformTap)
                onPlatformTap(kPlatformButtonTag + index);
        });
        addSubview(otherLoginView_, button);
    }
    const qreal n = platforms.size();
    const qreal rowWidth = kPlatformButtonSize * n + kPlatformButtonGap * (n - 1);
    const QRectF frame = viewFrame(otherLoginView_);
    setViewFrame(otherLoginView_, {(width - rowWidth) / 2, frame.y(), rowWidth, frame.height()});
}
