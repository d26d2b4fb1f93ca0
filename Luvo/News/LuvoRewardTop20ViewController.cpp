#include "Luvo/News/LuvoRewardTop20ViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QFontMetricsF>

#include <cmath>

namespace {

constexpr QRectF kNumberImageFrame(12, 18, 24, 24);
constexpr qreal kNumberLabelFontSize = 13;
const QColor kNumberLabelBackground(190, 190, 190);
constexpr QRectF kHeadIconFrame(46, 10, 40, 40);
constexpr QRectF kNickNameLabelFrame(96, 10, 140, 20);
constexpr qreal kNickNameLabelFontSize = 15;
constexpr QRectF kRichImageViewFrame(96, 34, 32, 16);
constexpr QRectF kRewardIconImageFrame(240, 23, 18, 14);
constexpr QRectF kRewardCountLabelFrame(260, 20, 50, 20);
constexpr qreal kRewardCountLabelFontSize = 14;

} // namespace

RewardTOP20Cell::RewardTOP20Cell(const QString& reuseIdentifier) : TableViewCell(Style::Default, reuseIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    View* content = contentView();
    imgNumber_ = new ImageView(kNumberImageFrame, content);
    imgNumber_->setObjectName(QStringLiteral("imgNumber"));
    lblNumber_ = new Label(kNumberImageFrame, content);
    lblNumber_->setObjectName(QStringLiteral("lblNumber"));
    lblNumber_->setTextAlignment(Qt::AlignCenter);
    lblNumber_->setFont(systemFontOfSize(kNumberLabelFontSize));
    lblNumber_->setTextColor(Qt::white);
    setViewBackgroundColor(lblNumber_, kNumberLabelBackground);
    ViewLayer::of(lblNumber_)->setCornerRadius(12); // a circle: half its width
    headIcon_ = new ImageView(kHeadIconFrame, content);
    ViewLayer::of(headIcon_)->setCornerRadius(4);
    ViewLayer::of(headIcon_)->setMasksToBounds(true);
    lblNickName_ = new Label(kNickNameLabelFrame, content);
    lblNickName_->setObjectName(QStringLiteral("lblNickName"));
    lblNickName_->setFont(systemFontOfSize(kNickNameLabelFontSize));
    richImageView_ = new ImageView(kRichImageViewFrame, content);
    imgRewardIcon_ = new ImageView(kRewardIconImageFrame, content);
    imgRewardIcon_->setImage(Image::imageNamed(QStringLiteral("news_can_reward")));
    lblRewardCount_ = new Label(kRewardCountLabelFrame, content);
    lblRewardCount_->setObjectName(QStringLiteral("lblRewardCount"));
    lblRewardCount_->setFont(systemFontOfSize(kRewardCountLabelFontSize));
    lblRewardCount_->setTextColor(LuvoPalette::kReward);
    lblRewardCount_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void RewardTOP20Cell::setNumberPrefixInfo(int index, const QString& prefix, const QVariantMap& info)
{
    const bool medal = index < 3;
    setViewHidden(imgNumber_, !medal);
    setViewHidden(lblNumber_, medal);
    if (medal)
        imgNumber_->setImage(Image::imageNamed(QStringLiteral("%1r.png").arg(index + 1)));
    else
        lblNumber_->setText(QString::number(index + 1));
    WebImage::setImageWithURL(headIcon_, prefix + info.value(QStringLiteral("portrait_path_128")).toString(),
                              Image::imageNamed(jsonInt(info.value(QStringLiteral("gender"))) != 0
                                                    ? QStringLiteral("man.png")
                                                    : QStringLiteral("wommen.png")));
    lblNickName_->setText(info.value(QStringLiteral("nickname")).toString());
    richImageView_->setImage(LuvoIconManager::getRichLevelIcon(jsonInt(info.value(QStringLiteral("richLevel")))));
    const QString count = LuvoTools::getCountString(jsonInt(info.value(QStringLiteral("rewardCount"))));
    lblRewardCount_->setText(count);
    const qreal rowWidth = viewFrame(contentView()).width() > 0 ? viewFrame(contentView()).width() : 320;
    const qreal textWidth =
        std::ceil(QFontMetricsF(systemFontOfSize(kRewardCountLabelFontSize)).horizontalAdvance(count));
    setViewFrame(lblRewardCount_, QRectF(rowWidth - 15 - textWidth, 20, textWidth, 20));
    const QRectF icon = viewFrame(imgRewardIcon_);
    setViewFrame(imgRewardIcon_,
                 QRectF(rowWidth - textWidth - icon.width() - 15 - 4, icon.y(), icon.width(), icon.height()));
}

LuvoRewardTop20ViewController::LuvoRewardTop20ViewController(int newsId, QObject* parent)
    : LuvoBaseViewController(parent), newsID_(newsId)
{}

void LuvoRewardTop20ViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("捧场TOP20")));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    tableView_ = new TableView(viewBounds(view()));
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("tableView"));
    EdgeInsets inset = tableView_->contentInset();
    inset.top += 10;
    tableView_->setContentInset(inset);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    setViewHidden(tableView_, true);
    addSubview(view(), tableView_);
    rewardRewardUserList();
}

void LuvoRewardTop20ViewController::rewardRewardUserList()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    auto param = std::make_shared<HttpRequestRewardTop20Param>();
    param->newsId = newsID_;
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseRewardTop20Result& reply) {
            hideLoadingView();
            pathPrefix_ = reply.pathPrefix;
            rewardUserList_ = reply.topUserList;
            setViewHidden(tableView_, false);
            tableView_->reloadData();
        },
        [this](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Loading Failed")));
        });
}

int LuvoRewardTop20ViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(std::min<qsizetype>(rewardUserList_.size(), kMaxRows));
}

TableViewCell* LuvoRewardTop20ViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                             const IndexPath& indexPath)
{
    auto* cell = static_cast<RewardTOP20Cell*>(tableView->dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell)
        cell = new RewardTOP20Cell(kReuseIdentifier);
    cell->setNumberPrefixInfo(indexPath.row, pathPrefix_, rewardUserList_.value(indexPath.row).toMap());
    return cell;
}
