// A list of groups to choose from. For now it keeps the list and shows how many there are; the
// list itself comes with the group chat screens.
#pragma once

#include "Luvo/LuvoBaseViewController.h"

#include <QList>

#include <memory>

class LuvoXMPPGroupObject;

class LuvoGroupSelectViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    explicit LuvoGroupSelectViewController(QList<std::shared_ptr<LuvoXMPPGroupObject>> groupList,
                                           QObject* parent = nullptr);

    const QList<std::shared_ptr<LuvoXMPPGroupObject>>& groupList() const { return groupList_; }

protected:
    void viewDidLoad() override;

private:
    QList<std::shared_ptr<LuvoXMPPGroupObject>> groupList_;
};
