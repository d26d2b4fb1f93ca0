#include "Luvo/Family/LuvoFamilyHonorViewController.h"

#include "Luvo/Common/LuvoPalette.h"

#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/view.h"

namespace {

constexpr QRectF kBgViewFrame(-1, 10, 322, 185);

} // namespace

LuvoFamilyHonorViewController::LuvoFamilyHonorViewController(QObject* parent) : LuvoBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

QList<HonorView*> LuvoFamilyHonorViewController::tiles() const
{
    QList<HonorView*> all;
    if (!bgView_)
        return all;
    for (QWidget* child : subviews(bgView_)) {
        if (auto* tile = qobject_cast<HonorView*>(child))
            all << tile;
    }
    return all;
}

void LuvoFamilyHonorViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("家族荣誉")));
    setViewBackgroundColor(view(), LuvoPalette::kPanelBackground);
    bgView_ = new View(kBgViewFrame);
    bgView_->setObjectName(QStringLiteral("bgView"));
    setViewBackgroundColor(bgView_, LuvoPalette::kHairline);
    ViewLayer::of(bgView_)->setBorderWidth(LuvoPalette::kHairlineWidth);
    ViewLayer::of(bgView_)->setBorderColor(LuvoPalette::kHairline);
    addSubview(view(), bgView_);
    const std::shared_ptr<FamilyHonorInfo> honor = honorInfo_ ? honorInfo_ : std::make_shared<FamilyHonorInfo>();
    const struct {
        const char* title;
        int rank;
    } fields[] = {{textKey("Family Consume"), honor->consumeTotalRank},
                  {textKey("Famliy Member"), honor->memberCountRank},
                  {textKey("Family Medal Count"), honor->medalCountRank},
                  {textKey("Famliy Live Total"), honor->totalLiveRank},
                  {textKey("Family Crown Count"), honor->crownCountRank},
                  {textKey("Family Diamond Count"), honor->diamondCountRank}};
    for (int i = 0; i < 6; ++i) {
        auto* tile = new HonorView(QRectF(i % 2 == 0 ? 1 : 161, 62 * (i / 2), 160, 61),
                                   QStringLiteral("family_honor_%1").arg(i + 1),
                                   localizedString(QString::fromUtf8(fields[i].title)), fields[i].rank);
        tile->setObjectName(QStringLiteral("honor%1").arg(i + 1));
        setViewBackgroundColor(tile, Qt::white);
        addSubview(bgView_, tile);
    }
}
