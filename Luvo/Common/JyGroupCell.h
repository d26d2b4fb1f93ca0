// One group row of 60 points: the group's portrait, its name and its number, a bottom line and a
// right arrow (owners may hide either). Fed plain values, so the group lists, the search result and
// the profile card's group section share it without knowing the group chat service.
//
//   auto* cell = static_cast<JyGroupCell*>(table->dequeueReusableCellWithIdentifier(JyGroupCell::kReuseIdentifier));
//   if (!cell)
//       cell = JyGroupCell::loadFromNib();
//   cell->setInfo(group->name, group->portrait, group->groupID);
//
// Main thread only.
#pragma once

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

class JyGroupCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("JyGroupCell");
    static constexpr qreal kRowHeight = 60;

    static JyGroupCell* loadFromNib();

    void setInfo(const QString& name, const QString& portrait, int groupID) { setInfo(name, portrait, groupID, false); }
    // `onlyMyself`: the name is followed by the localised "Only myself can see" (the user's own card,
    // for groups the user belongs to without having created them).
    void setInfo(const QString& name, const QString& portrait, int groupID, bool onlyMyself);

    ImageView* groupIconView() const { return groupIconView_; }
    Label* nameLabel() const { return nameLabel_; }
    Label* numberLabel() const { return numberLabel_; }
    View* lineView() const { return lineView_; }
    ImageView* rightArrowView() const { return rightArrowView_; }

protected:
    JyGroupCell();
    void awakeFromNib();

private:
    ImageView* groupIconView_ = nullptr;
    Label* nameLabel_ = nullptr;
    Label* numberLabel_ = nullptr;
    View* lineView_ = nullptr;
    ImageView* rightArrowView_ = nullptr;
};
