// One emoticon pack of the user's list, and one emoticon of a downloaded pack. A pack's fields
// are filled by name from the server's list and stored by name in the saved list; the list holds
// one object per pack, and everyone (panel, tags, pages) refers to those objects.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/JSON/LuvoObject.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class LuvoEmojPackObject : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, facePackId) // also the name of its folder
    LUVO_FIELD(QString, name)
    LUVO_FIELD(QString, icon_60)  // under the picture prefix: the tag strip's icon
    LUVO_FIELD(QString, icon_120) // the information page's icon
    LUVO_FIELD(QString, icon)
    LUVO_FIELD(QString, desc)
    LUVO_FIELD(int, price)  // in coins; 0 free
    LUVO_FIELD(float, size) // of the package, in bytes
    LUVO_FIELD(QString, md5)
    LUVO_FIELD(QString, filePath) // the package's name under the package prefix
    LUVO_FIELD(double, createTime)
    LUVO_FIELD(int, fileStatus) // kNotDownloaded, kDownloaded, kDownloading
    LUVO_FIELD(double, downloadDate)
    LUVO_FIELD(bool, isOrder) // owned
    LUVO_FIELD(double, buyTime)
    LUVO_FIELD(bool, isNew)
    LUVO_FIELD(bool, isShow) // offered
    LUVO_FIELD(int, emojNumber)
    Q_PROPERTY(int pageNumber MEMBER pageNumber)
public:
    int pageNumber = 1;
    LUVO_FIELD(int, pageIndex)
    LUVO_FIELD(float, downloadProgress)

public:
    static constexpr int kNotDownloaded = 0;
    static constexpr int kDownloaded = 1;
    static constexpr int kDownloading = 3;

    // Every field by name, as the saved list keeps them: numbers and flags as numbers, texts as
    // strings, an empty text left out.
    QVariantMap savedFields() const;
    // Sets every field the dictionary names (unknown keys and other kinds ignored).
    void setSavedFields(const QVariantMap& fields);
};

using LuvoEmojPackPtr = std::shared_ptr<LuvoEmojPackObject>;

// One emoticon of a downloaded pack, as its "emo.cfg" lists it, or a received pack GIF.
struct LuvoEmojObject {
    int facePackId = 0;
    QString emojName; // shown under the preview; the GIF's name in messages
    QString emojPng;
    QString emojPngPath;
    QString emojGif;
    QString emojGifLocalPath;  // empty: no local copy
    QString emojGifServerPath; // the GIF's address, sent in messages
};

using LuvoEmojObjectPtr = std::shared_ptr<LuvoEmojObject>;
