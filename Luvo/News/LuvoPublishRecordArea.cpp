#include "Luvo/News/LuvoPublishRecordArea.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoRecordButton.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

namespace {

constexpr QRectF kRecordBtnFrame(12, 10, 66, 66);
constexpr QRectF kRecordBottomBtnFrame(4, 82, 82, 30);
constexpr qreal kRecordBottomBtnTitleFontSize = 12;
constexpr QRectF kVerticalLineFrame(92, 8, 0.6, 104);

const QColor kRecordAreaBorder(212, 212, 212);

// Each report goes to the callback as it is when the touch happens.
std::function<void()> relay(const std::function<void()>& action)
{
    return [&action] {
        if (action)
            action();
    };
}

} // namespace

LuvoPublishRecordArea::LuvoPublishRecordArea(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    ViewLayer* layer = ViewLayer::of(this);
    layer->setBorderWidth(0.6);
    layer->setBorderColor(kRecordAreaBorder);
    layer->setCornerRadius(5);

    recordBtn_ = new LuvoRecordButton(kRecordBtnFrame, this);
    recordBtn_->setObjectName(QStringLiteral("newsRecordButton"));
    recordBtn_->setTitleColorForState(Qt::white);
    recordBtn_->onTouchDown = relay(onTouchDown);
    recordBtn_->onTouchUpInside = relay(onTouchUpInside);
    recordBtn_->onTouchUpOutside = relay(onTouchUpOutside);
    recordBtn_->onDragEnter = relay(onDragEnter);
    recordBtn_->onDragExit = relay(onDragExit);
    recordBtn_->onDragOutside = relay(onDragOutside);
    recordBtn_->onTouchCancel = relay(onTouchCancel);
    recordBottomBtn_ = new Button(kRecordBottomBtnFrame, this);
    recordBottomBtn_->setObjectName(QStringLiteral("newsRecordBottomButton"));
    recordBottomBtn_->setTitleFont(systemFontOfSize(kRecordBottomBtnTitleFontSize));
    recordBottomBtn_->setTitleColorForState(LuvoPalette::kDescriptionText);
    recordBottomBtn_->addTarget(this, [this](Button*) {
        if (onBottomTap)
            onBottomTap();
    });
    verticalLine_ = new View(this);
    setViewFrame(verticalLine_, kVerticalLineFrame);
    setViewBackgroundColor(verticalLine_, kRecordAreaBorder);
    showLook({});
}

void LuvoPublishRecordArea::showLook(const LuvoPublishRecordLook& look)
{
    switch (look.kind) {
    case LuvoPublishRecordLook::kNormal:
    case LuvoPublishRecordLook::kRecording:
        recordBtn_->setBackgroundImageForState(Image::imageNamed(QStringLiteral("voice_icon_normal")));
        recordBtn_->setBackgroundImageForState(Image::imageNamed(QStringLiteral("voice_icon_pressed")),
                                               ControlStateHighlighted);
        recordBtn_->setTitleForState(QString());
        recordBottomBtn_->setBackgroundImageForState(Image::imageNamed(QStringLiteral("btn_clear_voice_n")));
        recordBottomBtn_->setTitleForState(localizedString(look.kind == LuvoPublishRecordLook::kRecording
                                                               ? QStringLiteral("Loosen the end")
                                                               : QStringLiteral("Press the talk")));
        recordBottomBtn_->setEnabled(false);
        break;
    case LuvoPublishRecordLook::kRecorded:
        recordBtn_->setBackgroundImageForState(Image::imageNamed(QStringLiteral("voice_icon_start")));
        recordBtn_->setBackgroundImageForState(nullptr, ControlStateHighlighted);
        recordBtn_->setTitleForState(look.length);
        recordBottomBtn_->setBackgroundImageForState(Image::imageNamed(QStringLiteral("btn_clear_voice_p")));
        recordBottomBtn_->setTitleForState(localizedString(QStringLiteral("Clear record")));
        recordBottomBtn_->setEnabled(true);
        break;
    case LuvoPublishRecordLook::kPlaying:
        recordBtn_->setBackgroundImageForState(Image::imageNamed(QStringLiteral("voice_icon_stop")));
        recordBtn_->setTitleForState(QString());
        recordBottomBtn_->setBackgroundImageForState(Image::imageNamed(QStringLiteral("btn_clear_voice_n")));
        recordBottomBtn_->setEnabled(false);
        break;
    }
}

void LuvoPublishRecordArea::showFilmMode()
{
    setViewHidden(verticalLine_, true);
    setViewHidden(recordBottomBtn_, true);
    setViewHidden(recordBtn_, true);
}

void LuvoPublishRecordArea::setMicrophoneDenied(bool denied)
{
    recordBtn_->setSelected(denied);
}

bool LuvoPublishRecordArea::microphoneDenied() const
{
    return recordBtn_->isSelected();
}

void LuvoPublishRecordArea::setRecordEnabled(bool enabled)
{
    recordBtn_->setEnabled(enabled);
}
