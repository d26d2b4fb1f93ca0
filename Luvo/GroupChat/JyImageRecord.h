// Picture records: the full picture's and the thumbnail's addresses, and the thumbnail once it is
// in memory (so a later display does not load it again).
#pragma once

#include "Luvo/GroupChat/JyBaseChatRecord.h"
#include "platform/uikit/image.h"

class JyImageRecord : public JyBaseChatRecord {
public:
    JyImageRecord(double timeStamp, int userId, const QString& imageUrl, const QString& thumbUrl)
        : JyBaseChatRecord(timeStamp, userId), strImageUrl(imageUrl), strThumbUrl(thumbUrl)
    {}
    Kind kind() const override { return Kind::Image; }

    QString strImageUrl;
    QString strThumbUrl;
    ImagePtr thumbnail;
};

class JyMyImageRecord : public JyImageRecord {
public:
    JyMyImageRecord(double timeStamp, const QString& imageUrl, const QString& thumbUrl, const ImagePtr& thumb,
                    const QSizeF& thumbSize);
    int* monitorCounter() override { return &monitorCount; }

    int monitorCount = 0;
    ImagePtr originalImage; // kept until sent, so a retry can upload it again
    float percent = 1.0f;   // upload progress, shown below 1
};

class JySomeoneImageRecord : public JyImageRecord, public JySenderDetails {
public:
    JySomeoneImageRecord(double timeStamp, int userId, const QString& imageUrl, const QString& thumbUrl);
};
