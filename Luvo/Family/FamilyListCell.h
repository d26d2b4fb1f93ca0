// The family list's row of two family cards. A card shows the poster, the name and the leader,
// host and member counts; its tag carries the family id.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

#include <memory>

// A forward declaration is enough because the record is only named inside a shared_ptr here; code
// that reads its fields needs the model header as well.
class FamilyInfo;

class FamilyInfoButton : public Button {
    Q_OBJECT
public:
    static constexpr qreal kWidth = 145;
    static constexpr qreal kHeight = 187;

    explicit FamilyInfoButton(const QRectF& frame, QWidget* parent = nullptr);
    void setContentWithInfo(const std::shared_ptr<FamilyInfo>& info);

    ImageView* posterImageView() const { return posterImageView_; }
    Label* nameLabel() const { return nameLabel_; }
    Label* leaderNameLabel() const { return leaderNameLabel_; }
    Label* actorCountLabel() const { return actorCountLabel_; }
    Label* memberCountLabel() const { return memberCountLabel_; }

private:
    // Each QPointer turns null when its label or image view is destroyed, so the accessors can
    // return null but not a dangling pointer.
    QPointer<ImageView> posterImageView_;
    QPointer<Label> nameLabel_;
    QPointer<Label> leaderLabel_;
    QPointer<Label> leaderNameLabel_;
    QPointer<Label> actorLabel_;
    QPointer<Label> actorCountLabel_;
    QPointer<Label> memberLabel_;
    QPointer<Label> memberCountLabel_;
};

class FamilyListCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("familyCell");
    // Ten points more than a card's height of 187, which leaves that much of the row free.
    static constexpr qreal kRowHeight = 197;

    FamilyListCell();

    FamilyInfoButton* leftButton() const { return leftButton_; }
    FamilyInfoButton* rightButton() const { return rightButton_; }

private:
    // Plain pointers without an initialiser, unlike the card's own members, so the constructor has
    // to set both before an accessor is used.
    FamilyInfoButton* leftButton_;
    FamilyInfoButton* rightButton_;
};
