#include "Luvo/Family/FamilyActorListCell.h"

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/uikit/view.h"

FamilyActorListCell::FamilyActorListCell() : TableViewCell(Style::Default, kReuseIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    setViewBackgroundColor(this, Qt::white);
    const char* names[] = {"leftButton", "middleButton", "rightButton"};
    for (int i = 0; i < 3; ++i) {
        buttons_[size_t(i)] = new ActorButton(QRectF(10 + 102 * i, 0, 96, 72));
        buttons_[size_t(i)]->setObjectName(QString::fromLatin1(names[i]));
        addSubview(contentView(), buttons_[size_t(i)]);
    }
}

void FamilyActorListCell::setActors(const QList<std::shared_ptr<UserRoomInfo>>& actors, int row)
{
    for (int i = 0; i < 3; ++i) {
        const int index = 3 * row - 3 + i;
        ActorButton* tile = buttons_[size_t(i)];
        const bool shown = index >= 0 && index < actors.size();
        setViewHidden(tile, !shown);
        if (!shown)
            continue;
        tile->setContentWithInfo(actors.at(index));
        tile->setUserData(recordVariant(actors.at(index)));
    }
}
