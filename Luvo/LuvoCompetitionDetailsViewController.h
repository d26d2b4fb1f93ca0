// A contest's details, opened from the room's vote panel. For now it names the contest and shows
// nothing more; the contest pages live elsewhere.
#pragma once

#include "Luvo/LuvoBaseViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"

#include <memory>

class LuvoCompetitionDetailsViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    explicit LuvoCompetitionDetailsViewController(std::shared_ptr<CompetitionInfo> info, QObject* parent = nullptr);

    const std::shared_ptr<CompetitionInfo>& competitionInfo() const { return info_; }

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<CompetitionInfo> info_;
};
