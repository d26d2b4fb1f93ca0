#include "Luvo/Common/ToastView.h"

#include "platform/uikit/label.h"

namespace {

constexpr qreal kHudFontSize = 16;

} // namespace

ToastView::ToastView(QWidget* parent, const QString& text)
{
    auto* hud = new ProgressHUD(parent);
    hud->setMode(ProgressHUD::ModeText);
    hud->setDetailsLabelText(text);
    hud->setDetailsLabelFont(systemFontOfSize(kHudFontSize));
    hud->setYOffset(140);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->setClickOutSideToHide(true);
    hud->setTag(kTag);
    addSubview(parent, hud);
    setViewHidden(hud, true);
    hud_ = hud;
    // Callers drop their reference after show(): the toast lives as long as its overlay.
    setParent(hud);
}

void ToastView::show()
{
    if (!hud_)
        return;
    hud_->show(true);
    hud_->hideAfterDelay(true, kDurationMs);
}

void ToastView::setYOffset(int offset)
{
    if (hud_)
        hud_->setYOffset(offset);
}
