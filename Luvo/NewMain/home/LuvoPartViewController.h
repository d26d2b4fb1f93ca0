// A category page: the sub-catalogues of one catalogue of the hall as tabs over paged room lists.
// The hall opens it from a plate's title.
//
//   auto* page = new LuvoPartViewController;
//   page->setCataId(plateId);
//   showViewControllerAnimated(page, true);
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"
#include "Luvo/NewMain/home/PartRoomView.h"

#include <QPointer>

class LuvoPartViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    static constexpr qint64 kCreateDelayMs = 500;
    // The nearby hosts: their page has the area button, which opens the provinces.
    static constexpr int kNearbyCataId = 42;
    static constexpr int kActionArea = 129;

    explicit LuvoPartViewController(QObject* parent = nullptr);

    int cataId() const { return cataId_; }
    void setCataId(int cataId) { cataId_ = cataId; }
    std::shared_ptr<OneCatalogueInfo> oneInfo() const { return oneInfo_; }
    PartRoomView* partView() const { return partView_; }

    void requestSubCataList(int cataId);
    void onEditInfoBtnClicked();

protected:
    void viewDidLoad() override;

private:
    void createPartView();
    void settingRightBarItem();

    int cataId_ = 0;
    std::shared_ptr<OneCatalogueInfo> oneInfo_;
    QPointer<PartRoomView> partView_;
};
