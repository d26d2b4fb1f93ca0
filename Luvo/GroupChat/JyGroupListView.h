// The table of groups shared by My groups, another user's groups and the recommendations: one
// JyGroupCell per group, 60 points each; a tap opens that group's profile on the application's
// current navigation stack, through the entry points its screen gives it (setEntryPoints). A touch on the list ends the editing of `tf2ResignFirstResponder`.
// Main thread only.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupObject.h"

#include "platform/uikit/text_input.h"

#include <QPointer>

class LuvoEntryPoints;

class JyGroupListView : public JyTableView, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit JyGroupListView(const QRectF& frame = {}, QWidget* parent = nullptr);

    const QList<LuvoXMPPGroupObjectPtr>& groupList() const { return groupList_; }
    // Reloads only when `list` is another list than the one held (the service replaces its list
    // whenever a group comes or goes, so an unchanged list redraws nothing).
    void setGroupList(const QList<LuvoXMPPGroupObjectPtr>& list);
    TextField* tf2ResignFirstResponder() const { return tf2ResignFirstResponder_; }
    void setTf2ResignFirstResponder(TextField* field) { tf2ResignFirstResponder_ = field; }
    // The screen's entry points; without them a tap opens nothing.
    void setEntryPoints(LuvoEntryPoints* app) { app_ = app; }

    int tableViewNumberOfRowsInSection(TableView*, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView*, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QList<LuvoXMPPGroupObjectPtr> groupList_;
    bool listSet_ = false;
    QPointer<TextField> tf2ResignFirstResponder_;
    LuvoEntryPoints* app_ = nullptr;
};
