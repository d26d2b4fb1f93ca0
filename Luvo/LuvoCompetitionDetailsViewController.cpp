#include "Luvo/LuvoCompetitionDetailsViewController.h"

#include "platform/string_table.h"
#include "platform/uikit/label.h"

LuvoCompetitionDetailsViewController::LuvoCompetitionDetailsViewController(std::shared_ptr<CompetitionInfo> info,
                                                                           QObject* parent)
    : LuvoBaseViewController(parent), info_(std::move(info))
{}

void LuvoCompetitionDetailsViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("View Details")));
    setViewBackgroundColor(view(), Qt::white);
    auto* label = new Label(QRectF(0, 180, viewBounds(view()).width(), 30));
    label->setTextAlignment(Qt::AlignHCenter);
    label->setText(QStringLiteral("#%1").arg(info_ ? info_->matchId : 0));
    addSubview(view(), label);
}
