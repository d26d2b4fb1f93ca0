// A row of three host tiles on the family home page; a tile without a host is hidden.
#pragma once

#include "Luvo/Family/ActorButton.h"

#include "platform/uikit/table_view.h"

#include <array>

class FamilyActorListCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("actorCell");
    static constexpr qreal kRowHeight = 78;

    FamilyActorListCell();

    // Hosts 3r - 3 to 3r - 1 of `actors` for row r (row 0 is the page's header).
    void setActors(const QList<std::shared_ptr<UserRoomInfo>>& actors, int row);
    ActorButton* button(int index) const { return buttons_[size_t(index)]; }

private:
    std::array<ActorButton*, 3> buttons_{};
};
