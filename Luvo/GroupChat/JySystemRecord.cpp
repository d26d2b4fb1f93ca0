/*
 * Measures the notice on one unwrapped line and stores that size for the cell, with 15 points
 * added to the width: a text 120 wide gives 135.
 */
#include "Luvo/GroupChat/JySystemRecord.h"

#include "platform/uikit/label.h"

namespace {

constexpr qreal kFontSize = 12;

} // namespace

JySystemRecord::JySystemRecord(double timeStamp, int userId, LuvoXMPPMessageObjectPtr msgObj)
    : JyBaseChatRecord(timeStamp, userId), msgObj_(std::move(msgObj))
{
    setEStatus(JyChatStatusSystem);
}

void JySystemRecord::setStrContent(const QString& nickname)
{
    if (!msgObj_)
        return; // named already: the text is final
    strContent_ = msgObj_->systemNotice(nickname);
    // Tests for null, not empty: an empty nickname also makes the text final.
    if (!nickname.isNull())
        msgObj_.reset();
    const QSizeF size = strContent_.isNull()
                            ? QSizeF(0, 0)
                            : textSize(strContent_, systemFontOfSize(kFontSize), QSizeF(1e6, 1e6), LineBreakMode::Clip);
    setContentSize(QSizeF(size.width() + 15, size.height()));
}
