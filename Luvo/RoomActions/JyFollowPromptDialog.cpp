#include "Luvo/RoomActions/JyFollowPromptDialog.h"

#include "Luvo/Common/LuvoPalette.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

namespace {

const QColor kBorderGrey(218, 218, 218);
constexpr qreal kButtonHeight = 44;

} // namespace

JyFollowPromptDialog::JyFollowPromptDialog()
{
    setObjectName(QStringLiteral("followPromptDialog"));
    setViewBackgroundColor(this, LuvoPalette::kMaskShade);
    auto* box = new View(QRectF(0, 0, kBoxWidth, kBoxHeight), this);
    box->setObjectName(QStringLiteral("followPromptBox"));
    setViewBackgroundColor(box, Qt::white);
    ViewLayer::of(box)->setCornerRadius(3);
    setClipsToBounds(box, true);
    dialog_ = box;

    lblTitle_ = new Label(QRectF(10, 12, kBoxWidth - 20, 24), box);
    lblTitle_->setObjectName(QStringLiteral("followPromptTitle"));
    lblTitle_->setTextAlignment(Qt::AlignCenter);
    QFont bold = lblTitle_->font();
    bold.setBold(true);
    lblTitle_->setFont(bold);
    lblContent_ = new Label(QRectF(16, 40, kBoxWidth - 32, kBoxHeight - kButtonHeight - 44), box);
    lblContent_->setObjectName(QStringLiteral("followPromptContent"));
    lblContent_->setNumberOfLines(0);
    lblContent_->setTextAlignment(Qt::AlignCenter);
    lblContent_->setTextColor(LuvoPalette::kPanelText);

    const auto makeButton = [&](const char* name, qreal x, const QColor& color) {
        auto* button = new Button(QRectF(x, kBoxHeight - kButtonHeight, kBoxWidth / 2, kButtonHeight), box);
        button->setObjectName(QLatin1String(name));
        button->setTitleColorForState(color);
        ViewLayer::of(button)->setBorderWidth(1);
        ViewLayer::of(button)->setBorderColor(kBorderGrey);
        button->addTarget(this, [this](Button* sender) { onBottomButtons(sender); });
        return button;
    };
    btnCancel_ = makeButton("followPromptCancel", 0, LuvoPalette::kPanelText);
    btnConfirm_ = makeButton("followPromptConfirm", kBoxWidth / 2, LuvoPalette::kRoomAction);
}

void JyFollowPromptDialog::showInParent(QWidget* parent, Block onSubscribeBlock)
{
    addSubview(parent, this);
    onSubscribeBlock_ = std::move(onSubscribeBlock);
    lblTitle_->setText(localizedString(QStringLiteral("关注成功")));
    lblContent_->setText(localizedString(QStringLiteral("使用开播通知，您将在第一时间收到开播的消息哦~")));
    btnCancel_->setTitleForState(localizedString(QStringLiteral("Cancel")));
    btnConfirm_->setTitleForState(localizedString(QStringLiteral("开播通知我")));
    const QRectF bounds = viewFrame(parent);
    setViewFrame(dialog_,
                 QRectF((bounds.width() - kBoxWidth) / 2, (bounds.height() - kBoxHeight) / 2, kBoxWidth, kBoxHeight));
    setViewFrame(this, QRectF(0, 0, bounds.width(), bounds.height()));
}

void JyFollowPromptDialog::onBottomButtons(Button* button)
{
    const Block subscribe = onSubscribeBlock_;
    if (button == btnConfirm_ && subscribe)
        subscribe();
    removeFromSuperview(this);
    deleteLater();
}
