// The lines a feature writes straight into the room's public chat page: the red packets' results and
// their arrival, the sunshine and its award. The room's page renderer (ChatWebViewManager) takes
// them; a room without a chat page (the HD viewer, a fake room in tests) gives none. Main thread only.
#pragma once

#include <QString>
#include <QVariantMap>

class RoomChatLines {
public:
    virtual ~RoomChatLines() = default;

    virtual void addSunShineMessage(const QVariantMap& frame) = 0;
    virtual void addSunShineAwardMessage(const QVariantMap& frame) = 0;
    virtual void addRedPaperResultMessage(const QVariantMap& frame) = 0;
    // `icon`: the packet's picture in the line, a file of the application package.
    virtual void addFreshRedPaperMessageIcon(const QVariantMap& frame, const QString& icon) = 0;
};
