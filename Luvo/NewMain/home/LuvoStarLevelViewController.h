// Live rooms by their host's star level, one tab per level (each a catalogue of the room list),
// two rooms to a row. Each tab keeps its rooms while the screen lives, so a tab chosen again shows
// them at once and refreshes them behind the loading view. One request runs at a time over all
// tabs; a reply always lands in the tab it was asked for.
#pragma once

#include "Luvo/Common/JyTabBtns.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/NewMain/home/CustomTableView.h"

#include <QPointer>

#include <array>

class LuvoStarLevelViewController : public LuvoBaseViewController, private UITabBtnsDelegate {
    Q_OBJECT
public:
    static constexpr int kTabCount = 4;
    // Per tab: the catalogue asked for and the user action recorded when it is chosen.
    static constexpr std::array<int, kTabCount> kCatalogIds{24, 28, 25, 26};
    static constexpr std::array<int, kTabCount> kActions{16, 17, 18, 19};
    static constexpr int kActionEnterRoom = 43; // a room tile tapped

    explicit LuvoStarLevelViewController(QObject* parent = nullptr);

    int starMode() const { return starMode_; }
    LuvoRoomPagesDataSource* roomList(int tab) const { return rooms_[size_t(tab)]; }
    JyTabBtns* tabBtns() const { return tabBtns_; }
    CustomTableView* tabView() const { return tabView_; }

    // `refresh`: from start 0; `toastView`: behind the loading view.
    void requestRoomList(bool refresh, bool toastView);
    void onRetryButtonTaped(QObject* sender) override;

protected:
    void viewDidLoad() override;

private:
    void onBtnTabbedIndex(JyInfoBtn* button, int index) override;
    bool isRequesting() const;

    std::array<QPointer<LuvoRoomPagesDataSource>, kTabCount> rooms_;
    QPointer<JyTabBtns> tabBtns_;
    QPointer<CustomTableView> tabView_;
    int starMode_ = 0;
};
