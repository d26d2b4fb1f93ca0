// The door to the rankings.
#include "Luvo/App/LuvoAppDelegate.h"

#include "Luvo/NewMain/home/RankingViewController.h"

ViewController* LuvoAppDelegate::makeRankingViewController()
{
    auto* ranking = new RankingViewController;
    ranking->setHidesBottomBarWhenPushed(true);
    return ranking;
}
