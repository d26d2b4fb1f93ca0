// One row of the co-host queue: the entry's state icon and its numbered nickname. The list fills
// it; the cell has no behaviour of its own. Main thread only.
#pragma once

#include "platform/uikit/table_view.h"

#include <QPointer>

class ImageView;
class Label;

class LuvoLianMaiListCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr char kReuseIdentifier[] = "LianMaiList";

    // The row as laid out for the list: 320 x 30.
    static LuvoLianMaiListCell* loadFromNib();

    ImageView* headImageView() const { return headImageView_; }
    Label* nameLabel() const { return nameLabel_; }
    // The picture name the state icon shows.
    QString headImageName() const { return headImageName_; }
    void setHeadImageNamed(const QString& name);

private:
    LuvoLianMaiListCell();

    QPointer<ImageView> headImageView_;
    QPointer<Label> nameLabel_;
    QString headImageName_;
};
