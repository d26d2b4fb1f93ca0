// The doors to the rankings and the contest details.
#include "Luvo/App/LuvoAppDelegate.h"

#include "Luvo/NewMain/home/LuvoCompetitionDetailsViewController.h"
#include "Luvo/NewMain/home/RankingViewController.h"

ViewController* LuvoAppDelegate::makeRankingViewController()
{
    auto* ranking = new RankingViewController;
    ranking->setHidesBottomBarWhenPushed(true);
    return ranking;
}

ViewController* LuvoAppDelegate::makeCompetitionDetailsViewController(int matchId)
{
    auto info = std::make_shared<CompetitionInfo>();
    info->matchId = matchId;
    auto* details = new LuvoCompetitionDetailsViewController(info);
    details->setHidesBottomBarWhenPushed(true);
    return details;
}
