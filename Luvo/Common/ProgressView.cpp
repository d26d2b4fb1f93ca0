#include "Luvo/Common/ProgressView.h"

namespace {

constexpr QRectF kHolderFrame(0, 0, 150, 40);
constexpr QRectF kBarFrame(0, 15, 150, 9);

} // namespace

ProgressView::ProgressView(QWidget* parent)
{
    auto* hud = new ProgressHUD(parent);
    hud->setMode(ProgressHUD::ModeCustomView);
    hud->setRemoveFromSuperViewOnHide(true);
    auto* holder = new View(kHolderFrame);
    auto* bar = new ProgressBar(kBarFrame);
    bar->setProgress(0);
    addSubview(holder, bar);
    hud->setCustomView(holder);
    addSubview(parent, hud);
    setViewHidden(hud, true);
    hud_ = hud;
}

void ProgressView::show(const QString& text)
{
    if (!hud_)
        return;
    hud_->setLabelText(text);
    hud_->show(true);
}

void ProgressView::hide()
{
    if (hud_)
        hud_->hide(true);
}

ProgressBar* ProgressView::getProgressView() const
{
    if (!hud_ || !hud_->customView())
        return nullptr;
    const QList<QWidget*> children = subviews(hud_->customView());
    return children.isEmpty() ? nullptr : qobject_cast<ProgressBar*>(children.first());
}
