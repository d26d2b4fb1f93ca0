#include "Luvo/Common/LuvoNoticeButtonBar.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/LuvoPalette.h"

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

namespace {

constexpr qreal kButtonTitleFontSize = 16;

} // namespace

LuvoNoticeButtonBar::LuvoNoticeButtonBar(const QRectF& frame) : View(frame)
{
    const qreal width = frame.width();
    const auto barButton = [this](const QRectF& at, const char* name, int tag,
                                  const std::function<void(Button*)>& report) {
        auto* button = new Button(at);
        button->setObjectName(QString::fromLatin1(name));
        button->setTitleFont(systemFontOfSize(kButtonTitleFontSize));
        setViewTag(button, tag);
        button->addTarget(this, [&report](Button* b) {
            if (report)
                report(b);
        });
        return button;
    };
    cancelButton_ = barButton({0, 0, width / 2, kHeight}, "noticeCancelButton", 0, onCancel);
    confirmButton_ = barButton({width / 2, 0, width / 2, kHeight}, "noticeConfirmButton", 1, onConfirm);
    line1View_ = new View(QRectF(0, 0, width, 1));
    line2View_ = new View(QRectF(width / 2, 0, 1, kHeight));
    for (QWidget* v : {static_cast<QWidget*>(cancelButton_), static_cast<QWidget*>(confirmButton_),
                       static_cast<QWidget*>(line1View_), static_cast<QWidget*>(line2View_)})
        addSubview(this, v);
}

bool LuvoNoticeButtonBar::showButtons(const LuvoNoticeButtons& buttons, const QRectF& frame)
{
    const bool hasCancel = !buttons.cancelTitle.isNull();
    const bool hasConfirm = !buttons.confirmTitle.isNull();
    if (!hasCancel && !hasConfirm) {
        setViewHidden(this, true);
        return false;
    }
    setViewFrame(this, frame);
    setViewHidden(this, false);
    const qreal width = frame.width();
    setViewFrame(cancelButton_, {0, 0, width / 2, kHeight});
    setViewFrame(confirmButton_, {width / 2, 0, width / 2, kHeight});
    setViewFrame(line2View_, {width / 2, 0, LuvoPalette::kHairlineWidth, kHeight});
    setViewHidden(cancelButton_, !hasCancel);
    setViewHidden(confirmButton_, !hasConfirm);
    setViewHidden(line2View_, !(hasCancel && hasConfirm));
    if (hasCancel && !hasConfirm)
        setViewFrame(cancelButton_, {0, 0, width, kHeight});
    if (hasConfirm && !hasCancel)
        setViewFrame(confirmButton_, {0, 0, width, kHeight});
    setViewFrame(line1View_, {0, 0, width, LuvoPalette::kHairlineWidth});
    setViewBackgroundColor(line1View_, LuvoPalette::kHairline);
    setViewBackgroundColor(line2View_, LuvoPalette::kHairline);

    const ImagePtr pressed = ImageTools::imageWithColorAndSize(LuvoPalette::kHairline, {2, 2});
    cancelButton_->setTitleForState(buttons.cancelTitle);
    cancelButton_->setTitleColorForState(LuvoPalette::kSecondaryText);
    cancelButton_->setBackgroundImageForState(pressed, ControlStateHighlighted);
    if (buttons.warning) {
        confirmButton_->setTitleColorForState(LuvoPalette::kWarningRed);
        confirmButton_->setTitleColorForState(LuvoPalette::kWarningRed, ControlStateHighlighted);
    } else {
        confirmButton_->setTitleColorForState(LuvoPalette::kAccent);
    }
    confirmButton_->setTitleForState(buttons.confirmTitle);
    confirmButton_->setTitleColorForState(LuvoPalette::kSecondaryText, ControlStateDisabled);
    confirmButton_->setBackgroundImageForState(pressed, ControlStateHighlighted);
    return true;
}
