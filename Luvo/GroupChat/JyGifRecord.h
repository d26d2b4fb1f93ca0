// An emoticon-pack GIF, one class for both sides: where the GIF is (a file in the pack's folder,
// or the pack picture's address), the pack and the picture's name, and the sender's details.
#pragma once

#include "Luvo/GroupChat/JyBaseChatRecord.h"

class JyGifRecord : public JyBaseChatRecord, public JySenderDetails {
public:
    JyGifRecord(double timeStamp, int userId, int facePackId, const QString& gifName, const QString& gifUrl,
                const QSizeF& size, bool isMine);
    Kind kind() const override { return Kind::Gif; }
    // An own GIF waits for its echo as long as an own text does.
    int* monitorCounter() override { return eStatus() == JyChatStatusSomeone ? nullptr : &monitorCount; }

    const QString& strGifName() const { return strGifName_; }
    void setStrHeadIcon(const QString& url) { strHeadIcon_ = url; }
    void setStrNickname(const QString& name) { strNickname_ = name; }
    void setGender(int gender) { gender_ = gender; }

    QString strGifUrl;
    int facePackId;
    QSizeF sizeGif;
    int monitorCount = 0;

private:
    QString strGifName_;
};
