// One row of the host's song list: the song, the original singer, and a "点歌" button whose tag
// is the song's id. The row takes the song as a record and reports the button through `onRequest`.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

#include <functional>

class JyCapBtn;

class JyVODCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 49;
    static inline const QString kReuseIdentifier = QStringLiteral("TaskListCell");

    explicit JyVODCell(Style style = Style::Default, const QString& reuseIdentifier = kReuseIdentifier);

    // A null singer shows an empty text.
    void setSong(const VODList& song);
    void setOnRequest(std::function<void(Button*)> action) { onRequest_ = std::move(action); }

    Label* musicNameLab() const { return musicNameLab_; }
    Label* originalLab() const { return originalLab_; }
    JyCapBtn* VODButton() const { return VODButton_; }

private:
    QPointer<Label> musicNameLab_;
    QPointer<Label> originalLab_;
    QPointer<JyCapBtn> VODButton_;
    std::function<void(Button*)> onRequest_;
};
