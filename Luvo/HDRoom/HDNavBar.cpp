#include "Luvo/HDRoom/HDNavBar.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/HDRoom/HDVideoViewController.h"

#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal kTextLabelFontSize = 14;
constexpr QRectF kPeopleHeadFrame(7, 1, 10, 10);
constexpr QRectF kPeopleBodyFrame(3, 13, 18, 10);
constexpr qreal kButtonTitleFontSize = 14;
constexpr qreal kBackTitleFontSize = 28;
constexpr QRectF kNameFrame(50, 11, 200, 22);
constexpr qreal kNameFontSize = 18;
constexpr QRectF kPeopleFrame(0, 0, 12, 12);
constexpr QRectF kCountFrame(0, 0, 80, 22);
constexpr qreal kCountFontSize = 14;

constexpr qreal kDownRowHeight = 48;
constexpr qreal kDownWidth = 110;
constexpr qint64 kSlideMs = 250;
const QColor kNumberGrey(218, 218, 218);
const QString kArrowDown = QStringLiteral("room_Navigation-Bar_hd_arrow-down_icon");
const QString kArrowUp = QStringLiteral("room_Navigation-Bar_hd_arrow-up_icon");

// One row of the video-type drop-down.
class DownTableViewCell : public TableViewCell {
public:
    static inline const QString kIdentifier = QStringLiteral("DownTableViewCell");

    DownTableViewCell() : TableViewCell(Style::Default, kIdentifier)
    {
        setSelectionStyle(SelectionStyle::None);
        setViewBackgroundColor(this, Qt::transparent);
        setViewBackgroundColor(contentView(), LuvoPalette::kDarkMenu);
        textLabel()->setTextColor(Qt::white);
        textLabel()->setFont(systemFontOfSize(kTextLabelFontSize));
        textLabel()->setTextAlignment(Qt::AlignCenter);
    }
    int index = 0;
};

// The audience icon of the navigation bar: a small figure in grey.
ImagePtr peopleIcon()
{
    if (ImagePtr named = Image::imageNamed(QStringLiteral("room_Navigation-Bar_people_icon")))
        return named;
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(kNumberGrey);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(kPeopleHeadFrame);
    painter.drawRoundedRect(kPeopleBodyFrame, 5, 5);
    painter.end();
    return Image::create(image, 2);
}

// A toggle's state, with the state's title in both of its states.
void showToggle(Button* toggle, bool on, const QString& onTitle, const QString& offTitle)
{
    if (!toggle)
        return;
    toggle->setSelected(on);
    const QString title = localizedString(on ? onTitle : offTitle);
    toggle->setTitleForState(title, ControlStateNormal);
    toggle->setTitleForState(title, ControlStateSelected);
}

} // namespace

HDNavBar::HDNavBar(HDVideoViewController& viewer, QWidget* root) : QObject(root), viewer_(viewer)
{
    const QRectF screen = HDVideoViewController::getNormalScreen();
    bar_ = new View(QRectF(0, 0, screen.width(), kHeight), root);
    bar_->setObjectName(QStringLiteral("hdNavBar"));
    setViewBackgroundColor(bar_, LuvoPalette::kBarShade);
    buildTitle();
    buildButtons();
    buildDropDown(root);
}

Button* HDNavBar::makeButton(const char* name, const QRectF& frame, const QString& title, QWidget* parent)
{
    auto* button = new Button(frame, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setTitleForState(title);
    button->setTitleColorForState(Qt::white);
    button->setTitleFont(systemFontOfSize(kButtonTitleFontSize));
    return button;
}

void HDNavBar::buildTitle()
{
    Button* back = makeButton("hdBackButton", QRectF(0, 0, 44, kHeight), QStringLiteral("‹"), bar_);
    back->setTitleFont(boldSystemFontOfSize(kBackTitleFontSize));
    back->addTarget(this, [this](Button* sender) { viewer_.onBackButtonTaped(sender); });

    name_ = new Label(kNameFrame, bar_);
    name_->setObjectName(QStringLiteral("roomNameLabel"));
    name_->setTextColor(Qt::white);
    name_->setFont(systemFontOfSize(kNameFontSize));
    people_ = new ImageView(kPeopleFrame, bar_);
    people_->setObjectName(QStringLiteral("peopleImageView"));
    people_->setImage(peopleIcon());
    setViewHidden(people_, true);
    count_ = new Label(kCountFrame, bar_);
    count_->setObjectName(QStringLiteral("roomNumLabel"));
    count_->setTextColor(kNumberGrey);
    count_->setFont(systemFontOfSize(kCountFontSize));
    setViewHidden(count_, true);
}

void HDNavBar::buildButtons()
{
    const qreal width = viewFrame(bar_).width();
    videoButton_ = makeButton("hdVideoButton", QRectF(width - 250, 7, kDownWidth, 30),
                              localizedString(QStringLiteral("HD Video mode")), bar_);
    ViewLayer::of(videoButton_)->setBorderWidth(1);
    ViewLayer::of(videoButton_)->setBorderColor(Qt::white);
    ViewLayer::of(videoButton_)->setCornerRadius(3);
    videoButton_->addTarget(this, [this](Button*) { toggleDropDown(); });
    downImage_ = new ImageView(QRectF(kDownWidth - 18, 11, 10, 8), videoButton_);
    downImage_->setObjectName(QStringLiteral("hdDownImageView"));
    downImage_->setImage(Image::imageNamed(kArrowDown));
    setUserInteractionEnabled(downImage_, false);

    carrier_ = makeButton("hdUnicomBtn", QRectF(width - 135, 7, 30, 30), QStringLiteral("U"), bar_);
    carrier_->addTarget(this, [this](Button*) { viewer_.onUnicomBtnClicked(); });
    setViewHidden(carrier_, true);
    follow_ = makeButton("followToggle", QRectF(width - 100, 7, 44, 30), localizedString(QStringLiteral("关注")), bar_);
    follow_->addTarget(this, [this](Button*) { viewer_.onToggleFollow(); });
    subscribe_ =
        makeButton("subscribeToggle", QRectF(width - 62, 7, 60, 30), localizedString(QStringLiteral("开播通知")), bar_);
    subscribe_->addTarget(this, [this](Button*) { viewer_.onToggleSubscribe(); });
    setFollowed(false);
    setSubscribed(false);
    // The toggles change only when an answer comes back in the room state.
    RoomState& state = viewer_.roomState();
    state.watch(this, RoomState::Area::Follow, [this] {
        if (follow_ && follow_->isSelected() != viewer_.roomState().followed)
            setFollowed(viewer_.roomState().followed);
    });
    state.watch(this, RoomState::Area::Subscription, [this] {
        if (subscribe_ && subscribe_->isSelected() != viewer_.roomState().subscribed)
            setSubscribed(viewer_.roomState().subscribed);
    });
}

void HDNavBar::buildDropDown(QWidget* root)
{
    // The drop-down hangs below the video-type button; its table slides down inside it.
    const qreal height = kDownRowHeight * kVideoTypeRows;
    downView_ = new View(QRectF(viewFrame(videoButton_).x(), kHeight, kDownWidth, height), root);
    downView_->setObjectName(QStringLiteral("hdDownView"));
    ViewLayer::of(downView_)->setMasksToBounds(true);
    downTable_ = new TableView(QRectF(0, -height, kDownWidth, height));
    downTable_->setObjectName(QStringLiteral("hdDownTableView"));
    downTable_->setSeparatorStyle(TableView::SeparatorStyle::None);
    downTable_->setScrollEnabled(false);
    downTable_->setDataSource(this);
    downTable_->setDelegate(this);
    addSubview(downView_, downTable_);
    downTable_->reloadData();
    setViewHidden(downTable_, true);
    setViewHidden(downView_, true);
}

// --- Title ---------------------------------------------------------------------------------------------

void HDNavBar::setTitle(const QString& nickName, int audienceCount)
{
    if (!name_)
        return;
    name_->setText(nickName);
    const qreal w = textWidth(nickName, systemFontOfSize(kNameFontSize));
    const QRectF label = viewFrame(name_);
    setViewFrame(name_, QRectF(label.x(), label.y(), std::ceil(w), label.height()));
    if (audienceCount == 0) {
        setViewHidden(people_, true);
        setViewHidden(count_, true);
        return;
    }
    const qreal right = std::floor(label.x() + w);
    setViewFrame(people_, QRectF(right + 17, label.y() + 5, 12, 12));
    setViewHidden(people_, false);
    setViewFrame(count_, QRectF(right + 32, label.y() + 1, 80, 22));
    count_->setText(QString::number(audienceCount));
    setViewHidden(count_, false);
}

// --- Sliding and the drop-down ---------------------------------------------------------------------

void HDNavBar::slide(bool shown)
{
    if (bar_) {
        QPointer<QWidget> bar = bar_;
        const qreal y = shown ? 0 : -viewFrame(bar).height();
        QPointer<TableView> table = downTable_;
        QPointer<QWidget> down = downView_;
        ViewAnimation::animateWithDuration(
            kSlideMs,
            [bar, table, y] {
                const QRectF frame = viewFrame(bar);
                setViewFrame(bar, QRectF(frame.x(), y, frame.width(), frame.height()));
                if (table) {
                    const QRectF t = viewFrame(table);
                    setViewFrame(table, QRectF(t.x(), -t.height(), t.width(), t.height()));
                }
            },
            [table, down](bool) {
                // The room may have gone with its views while the bar slid.
                if (table)
                    setViewHidden(table, true);
                if (down)
                    setViewHidden(down, true);
            });
    }
    updateCarrierButton(shown);
    if (videoButton_) {
        videoButton_->setSelected(false);
        downImage_->setImage(Image::imageNamed(kArrowDown));
    }
}

void HDNavBar::toggleDropDown()
{
    if (!videoButton_ || !downTable_)
        return;
    if (videoButton_->isSelected())
        closeDropDown();
    else {
        QPointer<TableView> table = downTable_;
        const QRectF t = viewFrame(table);
        downImage_->setImage(Image::imageNamed(kArrowUp));
        setViewHidden(downView_, false);
        bringSubviewToFront(superview(downView_), downView_);
        setViewHidden(table, false);
        ViewAnimation::animateWithDuration(
            kSlideMs, [table, t] { setViewFrame(table, QRectF(t.x(), 0, t.width(), t.height())); });
    }
    videoButton_->setSelected(!videoButton_->isSelected());
}

void HDNavBar::closeDropDown()
{
    QPointer<TableView> table = downTable_;
    QPointer<QWidget> down = downView_;
    const QRectF t = viewFrame(table);
    downImage_->setImage(Image::imageNamed(kArrowDown));
    ViewAnimation::animateWithDuration(
        kSlideMs, [table, t] { setViewFrame(table, QRectF(t.x(), -t.height(), t.width(), t.height())); },
        [table, down](bool) {
            setViewHidden(table, true);
            setViewHidden(down, true);
        });
}

int HDNavBar::tableViewNumberOfRowsInSection(TableView*, int)
{
    return kVideoTypeRows;
}

qreal HDNavBar::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kDownRowHeight;
}

TableViewCell* HDNavBar::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    static const char* const titles[kVideoTypeRows] = {textKey("HD Video mode"), textKey("Normal Video mode"),
                                                       textKey("Audio mode")};
    auto* cell =
        static_cast<DownTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(DownTableViewCell::kIdentifier));
    if (!cell)
        cell = new DownTableViewCell;
    const int row = std::clamp(indexPath.row, 0, kVideoTypeRows - 1);
    cell->index = row + 1;
    cell->setObjectName(QStringLiteral("hdVideoTypeRow%1").arg(row));
    cell->textLabel()->setText(localizedString(QString::fromLatin1(titles[row])));
    return cell;
}

void HDNavBar::tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    if (indexPath.row == 0) {
        viewer_.showHideNavbar(); // already HD: only the bars go
        return;
    }
    viewer_.endHDMode(indexPath.row);
}

// --- Carrier button and toggles -------------------------------------------------------------------

void HDNavBar::updateCarrierButton(bool barShown)
{
    if (carrier_)
        setViewHidden(carrier_, !(HDVideoViewController::styleCarrierPlanButton(carrier_) && barShown));
}

void HDNavBar::setFollowed(bool followed)
{
    showToggle(follow_, followed, QStringLiteral("已关注"), QStringLiteral("关注"));
}

void HDNavBar::setSubscribed(bool subscribed)
{
    showToggle(subscribe_, subscribed, QStringLiteral("已订阅"), QStringLiteral("开播通知"));
}
