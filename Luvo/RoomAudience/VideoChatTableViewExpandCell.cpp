#include "Luvo/RoomAudience/VideoChatTableViewExpandCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"

namespace {

const QColor kExpandBkgViewBackground(236, 240, 244);

Button* actionButton(const char* name, const char* title, QWidget* parent)
{
    auto* button = new Button(QRectF(), parent);
    button->setObjectName(QLatin1String(name));
    button->setTitleForState(localizedString(QString::fromUtf8(title)));
    button->setTitleColorForState(LuvoPalette::kMenuText);
    setViewBackgroundColor(button, Qt::white);
    ViewLayer::of(button)->setCornerRadius(4);
    return button;
}

} // namespace

VideoChatTableViewExpandCell::VideoChatTableViewExpandCell(const QString& reuseIdentifier, QWidget* parent)
    : VideoChatTableViewCell(reuseIdentifier, parent)
{
    View* content = contentView();
    const bool hd = isHDForm();
    const qreal height = (hd ? kHDHeight : kNormalHeight) - kRowHeight;
    expandBkgView = new ImageView(QRectF(4, kRowHeight, 312, height - 4), content);
    setViewBackgroundColor(expandBkgView, kExpandBkgViewBackground);
    infoButton = actionButton("audienceInfoButton", "资料", content);
    giftButton = actionButton("audienceGiftButton", "送礼", content);
    chatButton = actionButton("audienceChatButton", "私聊", content);
    kickOneMinButton = actionButton("audienceKickOneMinButton", "踢出1分钟", content);
    setViewTag(kickOneMinButton, 1);
    kickButton = actionButton("audienceKickButton", "踢出1小时", content);
    setViewTag(kickButton, 60);
    silenceButton = actionButton("audienceSilenceButton", "禁言", content);
    reportButton = actionButton("audienceReportButton", "举报", content);
    if (hd) {
        // One row: the HD room has no gift and chat here.
        setViewHidden(giftButton, true);
        setViewHidden(chatButton, true);
        const QList<Button*> row = {infoButton, kickOneMinButton, kickButton, silenceButton, reportButton};
        for (int i = 0; i < row.size(); ++i)
            setViewFrame(row[i], QRectF(8 + 61 * i, kRowHeight + 6, 58, 40));
        return;
    }
    const QList<Button*> rows[2] = {{infoButton, giftButton, chatButton, reportButton},
                                    {kickOneMinButton, kickButton, silenceButton}};
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < rows[r].size(); ++i)
            setViewFrame(rows[r][i], QRectF(10 + 76 * i, kRowHeight + 6 + 50 * r, 72, 40));
    }
}

bool VideoChatTableViewExpandCell::isHDForm() const
{
    return reuseIdentifier().endsWith(QLatin1String("HD"));
}
