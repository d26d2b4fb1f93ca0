#include "Luvo/Setting/LuvoSetUnbindPhoneNumView.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/window.h"

LuvoSetUnbindPhoneNumView::LuvoSetUnbindPhoneNumView(const QString& phoneNum, std::function<void(bool)> completion)
    : phoneNum_(phoneNum), completion_(std::move(completion))
{
    setObjectName(QStringLiteral("unbindPhoneView"));
    ViewLayer::of(this)->setBackgroundColor(QColor(245, 245, 245));
    auto* number = new Label;
    number->setText(phoneNum);
    number->setTextAlignment(Qt::AlignCenter);
    setViewFrame(number, {20, 120, Window::kWidth - 40, 30});
    addSubview(this, number);
    message_ = new Label;
    message_->setText(localizedString(QStringLiteral("Remove phone num binding describe")));
    message_->setTextAlignment(Qt::AlignCenter);
    message_->setNumberOfLines(0);
    setViewFrame(message_, {20, 160, Window::kWidth - 40, 50});
    addSubview(this, message_);
    auto* confirm = new Button({20, 230, Window::kWidth - 40, 40});
    confirm->setObjectName(QStringLiteral("unbindPhoneConfirm"));
    confirm->setTitleForState(localizedString(QStringLiteral("Remove phone num binding")));
    confirm->setTitleColorForState(Qt::white);
    ViewLayer::of(confirm)->setBackgroundColor(QColor(96, 184, 234));
    confirm->addTarget(this, [this](Button*) {
        if (onConfirm)
            onConfirm(phoneNum_);
    });
    addSubview(this, confirm);
    auto* close = new Button({20, 280, Window::kWidth - 40, 40});
    close->setObjectName(QStringLiteral("unbindPhoneClose"));
    close->setTitleForState(localizedString(QStringLiteral("Cancel")));
    close->setTitleColorForState(QColor(96, 184, 234));
    close->addTarget(this, [this](Button*) { finish(false); });
    addSubview(this, close);
}

void LuvoSetUnbindPhoneNumView::unbindFinished(bool unbound)
{
    if (unbound)
        finish(true);
    else
        message_->setText(localizedString(QStringLiteral("Failed to unbind")));
}

void LuvoSetUnbindPhoneNumView::finish(bool unbound)
{
    if (completion_)
        completion_(unbound);
    removeFromSuperview(this);
}
