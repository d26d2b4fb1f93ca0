// Another user's groups ("TA的群组"), as the room's host menu gives them: one row per group, a tap
// opens the group's profile. Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"

#include <QList>

#include <memory>

class JyGroupListView;
class LuvoXMPPGroupObject;

class LuvoGroupSelectViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    explicit LuvoGroupSelectViewController(QList<std::shared_ptr<LuvoXMPPGroupObject>> groupList,
                                           QObject* parent = nullptr);

    const QList<std::shared_ptr<LuvoXMPPGroupObject>>& groupList() const { return groupList_; }
    JyGroupListView* listView() const { return listView_; }

protected:
    void viewDidLoad() override;

private:
    QList<std::shared_ptr<LuvoXMPPGroupObject>> groupList_;
    JyGroupListView* listView_ = nullptr;
};
