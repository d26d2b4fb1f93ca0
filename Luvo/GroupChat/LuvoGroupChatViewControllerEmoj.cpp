// The chat screen's emoticon panel: classic codes into the text field, deletes, pack GIFs sent as
// messages, and the panel's purchases (the balance shown elsewhere drops at once) and recharge.
#include "Luvo/GroupChat/LuvoGroupChatViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/clock.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_loader.h"

void LuvoGroupChatViewController::emojPanelDidClickDefaultEmoj(LuvoEmojPanel*, const QString& code)
{
    onEmotionCode(code);
}

void LuvoGroupChatViewController::emojPanelDidClickDeleteDefaultEmoj(LuvoEmojPanel*, const QString&)
{
    if (inputBlocked() || tf_->text().isEmpty())
        return;
    QString text = tf_->text();
    text.chop(text.at(text.size() - 1).isLowSurrogate() && text.size() > 1 ? 2 : 1);
    tf_->setText(text);
}

void LuvoGroupChatViewController::emojPanelDidClickEmoj(LuvoEmojPanel*, const LuvoEmojObjectPtr& emoj)
{
    if (emoj && !inputBlocked() && eViewStatus_ != GroupChatViewReadOnly)
        sendEmoj(emoj);
}

void LuvoGroupChatViewController::emojPanelNeedRecharge(LuvoEmojPanel* panel)
{
    if (panel && context().app)
        context().app->showRechargeView();
}

void LuvoGroupChatViewController::emojPanelDidPurchaseEmojPack(LuvoEmojPanel*, const LuvoEmojPackPtr& pack)
{
    LuvoEntryPoints* app = context().app;
    const std::shared_ptr<MeInfo> me = app ? app->userDetailInfo() : nullptr;
    if (me && pack)
        me->money -= qint64(pack->price);
}

void LuvoGroupChatViewController::sendEmoj(const LuvoEmojObjectPtr& emoj)
{
    // The size its header gives; nothing is decoded here.
    const QSize pixels = ImageLoader::sizeOfFile(emoj->emojGifLocalPath, ImageLoader::kStickerLimits);
    const QSizeF size = pixels.isValid() ? QSizeF(pixels) : QSizeF();
    auto record = dataSource_->rows().addGifAndFacePackIdAndGifUrlAndSizeUserIdAndTimeAndIsMine(
        emoj->emojName, emoj->facePackId, emoj->emojGifLocalPath, size, JyBaseChatRecord::currentUserId(),
        double(Clock::now()) / 1000.0, true);
    record->setEStatus(JyChatStatusSending);
    chattingView_->reloadData();
    chattingView_->showLatestCell(true);
    const QString msgId =
        sendEmojMessageWithNameAndEmojIdAndSize(emoj->emojGifServerPath, emoj->emojName, emoj->facePackId, size);
    // Without an id it stays sending: a GIF is never uploaded, and a failed one is not resent.
    if (msgId.isEmpty())
        return;
    record->setMsgID(msgId);
    dataSource_->rows().startMonitor(record);
}

QString LuvoGroupChatViewController::sendEmojMessageWithNameAndEmojIdAndSize(const QString& url, const QString& name,
                                                                             int facePackId, const QSizeF& size)
{
    if (url.isEmpty() || name.isEmpty() || size.width() <= 0 || size.height() <= 0)
        return {};
    return dataSource_->messages().sendGifMessageFacePackIdWithWidthAndHeightAndGifNameToGroup(
        url, facePackId, float(size.width()), float(size.height()), name, groupObject_->groupID);
}
