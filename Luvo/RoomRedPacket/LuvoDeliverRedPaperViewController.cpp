/*
 * Runs the form that composes and sends a red packet. Loading the view builds the controls and
 * asks the room for the gift list; the answer arrives as a notification and unlocks the gift
 * button, or a timer leaves the screen. Edits and selections are written to view tags, from which
 * validation, the displayed total and the final send are computed. The gift list and the delay
 * picker are pop-ups that share one mask button, and a tap on the mask closes whichever is open.
 * Sending checks the counts, the total and the balance in that order before it hands the packet to
 * the room.
 */
#include "Luvo/RoomRedPacket/LuvoDeliverRedPaperViewController.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomRedPacket/JyRedPaperGiftListCell.h"
#include "Luvo/RoomRedPacket/RedPaperList.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"

#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_input.h"

#include <QEvent>

#include <cstdlib>

namespace {

constexpr qreal kNoteLine1FontSize = 11;
constexpr qreal kNoteLine2FontSize = 11;
constexpr qreal kShowMoneyLabelFontSize = 18;
constexpr QRectF kTf1Frame(20, 16, 280, 36);
constexpr QRectF kTf2Frame(20, 60, 280, 36);
constexpr QRectF kGiftFieldBackgroundFrame(20, 104, 280, 36);
constexpr QRectF kGiftSelectButtonFrame(28, 104, 264, 36);
constexpr QRectF kNoteLine1Frame(20, 144, 280, 16);
constexpr QRectF kNoteLine2Frame(20, 160, 280, 16);
constexpr QRectF kDeliverNowButtonFrame(20, 186, 140, 32);
constexpr QRectF kDeliverDelayButtonFrame(160, 186, 140, 32);
constexpr QRectF kBg4FieldFrame(20, 226, 280, 36);
constexpr QRectF kWord1LabelFrame(30, 226, 50, 36);
constexpr QRectF kTimeSelectButtonFrame(80, 230, 120, 28);
constexpr QRectF kWord2LabelFrame(210, 226, 80, 36);
constexpr QRectF kWord3LabelFrame(20, 276, 80, 30);
constexpr QRectF kShowMoneyLabelFrame(100, 276, 200, 30);
constexpr QRectF kDeliverButtonFrame(20, 320, 280, 44);
const QColor kSegmentSelectedBackground(255, 255, 255);
const QColor kSegmentBackground(235, 235, 235);
constexpr QRectF kPickerFrame(0, 0, 320, 216);

constexpr int kMsgRedPaperGiftList = 10010273;
// The position here is also the index into pickerTitles_ and the tag of btn_Time_Select_.
// onBtnDeliver checks that tag against 0 to 2, so a change in the number of delays must be made
// there too.
constexpr int kDelayMinutes[] = {3, 5, 10};
constexpr qreal kGiftRow = JyRedPaperGiftListCell::kRowHeight;
// Space left under the last row. It is also the whole height of the closed pop-up.
constexpr qreal kPopupFoot = 15;
constexpr qreal kPopupMax = 207;
constexpr int kVisibleGifts = 6;
const QRectF kListContainerFrame(20, 96, 280, kPopupMax);

Label* makeLabel(const QRectF& frame, QWidget* parent, const QString& text, int pixelSize = 14)
{
    auto* label = new Label(frame, parent);
    label->setText(text);
    label->setTextColor(LuvoPalette::kStrongText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

View* fieldBackground(const QRectF& frame, QWidget* parent)
{
    auto* background = new View(frame, parent);
    setViewBackgroundColor(background, Qt::white);
    ViewLayer::of(background)->setCornerRadius(5);
    return background;
}

} // namespace

LuvoDeliverRedPaperViewController::LuvoDeliverRedPaperViewController(ViewController* redPaperListView,
                                                                     RoomRedPackets* redPackets, QObject* parent)
    : LuvoBaseViewController(parent), redPackets_(redPackets), redPaperListViewCtrller_(redPaperListView)
{
    for (int minutes : kDelayMinutes)
        pickerTitles_ << QString::number(minutes) + localizedString(QStringLiteral("分钟"));
}

LuvoDeliverRedPaperViewController::~LuvoDeliverRedPaperViewController()
{
    // The observer's handler captures this, so it must not outlive the controller.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LuvoDeliverRedPaperViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("发红包")));
    buildViews();
    // Sets the starting state, with "now" selected and the delay row hidden. It needs the views
    // from buildViews.
    onBtnDeliverNow();
    btn_Time_Select_->setTitleForState(pickerTitles_.value(0));
    setViewTag(tf1_, 0);
    setViewTag(tf2_, 0);
    setViewTag(btn_Gift_Select_, 0);
    // -1 means that no gift is chosen yet. isInputValid refuses to enable sending while it stands,
    // whatever the two counts are.
    setViewTag(giftTableView_, -1);
    setViewTag(lblShowMoney_, 0);
    setViewTag(btn_Time_Select_, 0);
    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(kRedPaperNotification),
        [this](const Notification& note) { onReceiveRedPaperMessage(note.userInfo); });
    // Gives the list 15 s to arrive. The timer is started even when there is no room to ask, so
    // the loading view cannot stay up for ever.
    timeOverin30Seconds_ = std::make_unique<Timer>(kWaitMs, false, this, [this] { onTimer(); });
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    if (redPackets_)
        redPackets_->sendGetRedPaperGiftListMsg();
}

void LuvoDeliverRedPaperViewController::buildViews()
{
    QWidget* root = view();
    setViewBackgroundColor(root, LuvoPalette::kSheetBackground);
    // Lets eventFilter see presses that land on the form's own ground.
    root->installEventFilter(this);
    const auto field = [&](const QRectF& frame, const char* name, const char* placeholder) {
        fieldBackground(frame, root);
        auto* tf = new TextField(frame.adjusted(8, 0, -8, 0), root);
        tf->setObjectName(QLatin1String(name));
        tf->setPlaceholder(localizedString(QString::fromUtf8(placeholder)));
        // Both fields report each edit to onTFChanged, which tells them apart by the sender.
        tf->addTarget(
            this, [this](TextField* sender) { onTFChanged(sender); }, TextFieldEvent::EditingChanged);
        return tf;
    };
    tf1_ = field(kTf1Frame, "redPaperCountField", "发多少红包");
    tf2_ = field(kTf2Frame, "giftCountField", "共多少礼物");
    fieldBackground(kGiftFieldBackgroundFrame, root);
    btn_Gift_Select_ = new Button(kGiftSelectButtonFrame, root);
    btn_Gift_Select_->setObjectName(QStringLiteral("btnGiftSelect"));
    btn_Gift_Select_->setTitleForState(localizedString(QStringLiteral("发什么礼物")));
    btn_Gift_Select_->setTitleColorForState(LuvoPalette::kLightText);
    btn_Gift_Select_->setEnabled(false);
    btn_Gift_Select_->addTarget(this, [this](Button*) { onBtnGiftSelect(); });
    makeLabel(kNoteLine1Frame, root, localizedString(QStringLiteral("红包说明1")), kNoteLine1FontSize);
    makeLabel(kNoteLine2Frame, root, localizedString(QStringLiteral("红包说明2")), kNoteLine2FontSize);

    btnDeliverNow_ = new Button(kDeliverNowButtonFrame, root);
    btnDeliverNow_->setObjectName(QStringLiteral("btnDeliverNow"));
    btnDeliverNow_->setTitleForState(localizedString(QStringLiteral("立即派发")));
    btnDeliverNow_->addTarget(this, [this](Button*) { onBtnDeliverNow(); });
    btnDeliverDelay_ = new Button(kDeliverDelayButtonFrame, root);
    btnDeliverDelay_->setObjectName(QStringLiteral("btnDeliverDelay"));
    btnDeliverDelay_->setTitleForState(localizedString(QStringLiteral("延迟派发")));
    btnDeliverDelay_->addTarget(this, [this](Button*) { onBtnDeliverDelay(); });

    tfBg4_ = fieldBackground(kBg4FieldFrame, root);
    lblWord1_ = makeLabel(kWord1LabelFrame, root, localizedString(QStringLiteral("延迟")));
    btn_Time_Select_ = new Button(kTimeSelectButtonFrame, root);
    btn_Time_Select_->setObjectName(QStringLiteral("btnTimeSelect"));
    btn_Time_Select_->setTitleColorForState(LuvoPalette::kAccent);
    btn_Time_Select_->addTarget(this, [this](Button*) { onBtnTimeSelect(); });
    lblWord2_ = makeLabel(kWord2LabelFrame, root, localizedString(QStringLiteral("派发")));

    lblWord3_ = makeLabel(kWord3LabelFrame, root, localizedString(QStringLiteral("总计：")));
    lblShowMoney_ =
        makeLabel(kShowMoneyLabelFrame, root, QStringLiteral("0") + localizedString("Money"), kShowMoneyLabelFontSize);
    lblShowMoney_->setObjectName(QStringLiteral("lblShowMoney"));
    lblShowMoney_->setTextColor(LuvoPalette::kPacketText);
    btnDeliver_ = new Button(kDeliverButtonFrame, root);
    btnDeliver_->setObjectName(QStringLiteral("btnDeliver"));
    btnDeliver_->setTitleForState(localizedString(QStringLiteral("发红包")));
    btnDeliver_->setTitleColorForState(Qt::white);
    setViewBackgroundColor(btnDeliver_, LuvoPalette::kPacketButton);
    ViewLayer::of(btnDeliver_)->setCornerRadius(6);
    btnDeliver_->setEnabled(false);
    btnDeliver_->addTarget(this, [this](Button*) { onBtnDeliver(); });

    // Added after the form's controls and as large as the root, so once shown it covers them and
    // takes their taps.
    btnMask_ = new Button(viewBounds(root), root);
    btnMask_->setObjectName(QStringLiteral("btnMask"));
    setViewHidden(btnMask_, true);
    btnMask_->addTarget(this, [this](Button*) { onBtnMask(); });
    listContainer_ = new View(kListContainerFrame, root);
    listContainer_->setObjectName(QStringLiteral("giftListContainer"));
    setViewBackgroundColor(listContainer_, Qt::white);
    ViewLayer::of(listContainer_)->setCornerRadius(6);
    setClipsToBounds(listContainer_, true);
    setViewHidden(listContainer_, true);
    // Has no height until the gifts arrive. Its bottom edge is at 207 - 15 = 192, and
    // onReceiveRedPaperMessage later grows it upward from there.
    giftTableView_ = new TableView(QRectF(0, kPopupMax - kPopupFoot, 280, 0), TableView::Style::Plain, listContainer_);
    giftTableView_->setObjectName(QStringLiteral("giftTableView"));
    // Anchored to the pop-up's bottom, which opens to the height of the rows it holds.
    setAutoresizingMask(giftTableView_, kAutoresizingFlexibleTopMargin);
    giftTableView_->setDataSource(this);
    giftTableView_->setDelegate(this);
    // Placed just below the visible area, from where onBtnTimeSelect slides it up.
    plainPickerParent_ = new View(QRectF(0, viewBounds(root).height(), 320, 216), root);
    setViewBackgroundColor(plainPickerParent_, Qt::white);
    setViewHidden(plainPickerParent_, true);
}

bool LuvoDeliverRedPaperViewController::eventFilter(QObject* watched, QEvent* event)
{
    // A tap on the form's ground (or a caption, which takes no touches) ends editing: the keyboard
    // would otherwise stay over the total and the send button.
    if (watched == view() && event->type() == QEvent::MouseButtonPress) {
        tf1_->resignFirstResponder();
        tf2_->resignFirstResponder();
    }
    return LuvoBaseViewController::eventFilter(watched, event);
}

QString LuvoDeliverRedPaperViewController::giftTitle(const QVariantMap& gift) const
{
    // A gift named Rose at price 50 reads "Rose(50" followed by the localized currency word and
    // ")".
    return QStringLiteral("%1(%2%3)")
        .arg(gift.value(QStringLiteral("giftName")).toString())
        .arg(jsonInt(gift.value(QStringLiteral("price"))))
        .arg(localizedString(QStringLiteral("Money")));
}

void LuvoDeliverRedPaperViewController::onReceiveRedPaperMessage(const QVariantMap& userInfo)
{
    // The observer gets every message posted under this notification name, so other tags are
    // dropped here.
    if (userInfo.value(QStringLiteral("MsgTag")).toInt() != kMsgRedPaperGiftList)
        return;
    giftList_ = userInfo.value(QStringLiteral("giftList")).toList();
    // An empty list leaves the timer running and the loading view up, so the screen then ends
    // through onTimer as if no answer had come.
    if (giftList_.isEmpty())
        return;
    // The first gift is preselected: row 0 goes into the table's tag and its price into the
    // button's tag, so the form can become valid without opening the list.
    setViewTag(giftTableView_, 0);
    const QVariantMap first = giftList_.first().toMap();
    setViewTag(btn_Gift_Select_, jsonInt(first.value(QStringLiteral("price"))));
    btn_Gift_Select_->setTitleForState(giftTitle(first));
    btn_Gift_Select_->setTitleColorForState(Qt::black);
    btn_Gift_Select_->setEnabled(true);
    timeOverin30Seconds_.reset();
    // Shows six rows at most; longer lists scroll. The top edge is worked out from the fixed
    // bottom at 192, so fewer rows start lower down.
    const qreal height = std::min<qsizetype>(giftList_.size(), kVisibleGifts) * kGiftRow;
    setViewFrame(giftTableView_, QRectF(0, kPopupMax - kPopupFoot - height, 280, height));
    giftTableView_->reloadData();
    hideLoadingView();
}

void LuvoDeliverRedPaperViewController::onTimer()
{
    timeOverin30Seconds_.reset();
    // The message is shown on the list screen because this one is about to leave. The cast gives
    // null if that screen is gone or is of another kind, and then no toast appears.
    if (auto* list = qobject_cast<LuvoBaseViewController*>(redPaperListViewCtrller_.data()))
        list->showToastView(localizedString(QStringLiteral("网络连接失败，请重试")));
    onBackButtonTaped(nullptr);
}

void LuvoDeliverRedPaperViewController::onTFChanged(TextField* field)
{
    QString text = field->text();
    // Drops one leading zero per edit: "05" becomes "5", and a lone "0" becomes empty with tag 0,
    // which keeps sending disabled.
    if (text.startsWith(QLatin1Char('0'))) {
        text.remove(0, 1);
        field->setText(text);
    }
    // toInt gives 0 for text that is empty, not a number or too large for an int, so such input
    // counts as missing.
    setViewTag(field, text.toInt());
    // Must run before setGiftValue, because isInputValid also clamps the tags. With 1500 typed as
    // the gift count, the tag is 1000 by the time the total is computed.
    btnDeliver_->setEnabled(isInputValid());
    if (field == tf2_)
        setGiftValue();
}

bool LuvoDeliverRedPaperViewController::isInputValid()
{
    // More than a test: a count over its limit is rewritten in both the field and its tag, so 40
    // packets turn into 30. Counts below 1 are left as typed and only make the result false.
    if (viewTag(tf1_) > kMaxRedPapers) {
        tf1_->setText(QString::number(kMaxRedPapers));
        setViewTag(tf1_, kMaxRedPapers);
    }
    if (viewTag(tf2_) > kMaxGifts) {
        tf2_->setText(QString::number(kMaxGifts));
        setViewTag(tf2_, kMaxGifts);
    }
    return viewTag(tf1_) >= 1 && viewTag(tf2_) >= 1 && viewTag(giftTableView_) != -1;
}

void LuvoDeliverRedPaperViewController::setGiftValue()
{
    // Multiplied in 64 bits so that a high price times up to 1000 gifts does not overflow. The
    // text shows this full value, while the label's tag holds it as an int.
    const qint64 total = qint64(viewTag(btn_Gift_Select_)) * viewTag(tf2_);
    setViewTag(lblShowMoney_, int(total));
    lblShowMoney_->setText(LuvoTools::formatDecimalStyleNumber(total) + localizedString(QStringLiteral("Money")));
}

void LuvoDeliverRedPaperViewController::onBtnGiftSelect()
{
    tf1_->resignFirstResponder();
    tf2_->resignFirstResponder();
    // Disabled until the animation ends, so a second tap on this button cannot start the opposite
    // movement halfway.
    btn_Gift_Select_->setEnabled(false);
    // Up to six gifts give a pop-up just as tall as its rows plus the foot; from seven on it stays
    // at 207 and the table scrolls.
    const qreal full = giftList_.size() < 7 ? giftList_.size() * kGiftRow + kPopupFoot : kPopupMax;
    const QRectF open(kListContainerFrame.x(), kListContainerFrame.y(), kListContainerFrame.width(), full);
    // Closed, the pop-up is 15 high and the table, which keeps its distance to the bottom edge,
    // ends at 0. The rows are then clipped away, and they slide down as the pop-up opens.
    const QRectF shut(kListContainerFrame.x(), kListContainerFrame.y(), kListContainerFrame.width(), kPopupFoot);
    QPointer<LuvoDeliverRedPaperViewController> self = this;
    // Works as a toggle on the container's visibility. onGiftCellBtn and onBtnMask rely on this
    // when they call it to close an open list.
    if (isViewHidden(listContainer_)) {
        setViewHidden(listContainer_, false);
        setViewHidden(btnMask_, false);
        // closePicker leaves the shared mask at alpha 0, so it has to be restored here.
        setViewAlpha(btnMask_, 1);
        setViewFrame(listContainer_, shut);
        ViewAnimation::animateWithDuration(
            200, [this, open] { setViewFrame(listContainer_, open); },
            [self](bool) {
                if (self)
                    self->btn_Gift_Select_->setEnabled(true);
            });
        return;
    }
    setViewFrame(listContainer_, open);
    ViewAnimation::animateWithDuration(
        200, [this, shut] { setViewFrame(listContainer_, shut); },
        [self](bool) {
            if (!self)
                return;
            self->btn_Gift_Select_->setEnabled(true);
            // Hidden only in the completion, since hiding earlier would make the closing movement
            // invisible.
            setViewHidden(self->listContainer_, true);
            setViewHidden(self->btnMask_, true);
        });
}

void LuvoDeliverRedPaperViewController::onGiftCellBtn(Button* sender)
{
    const int row = viewTag(sender);
    const QVariantMap gift = giftList_.value(row).toMap();
    // The row must be stored before reloadData, because each new cell compares its own row with
    // this tag to decide whether it is highlighted. In the same way the price below must be stored
    // before setGiftValue reads it.
    setViewTag(giftTableView_, row);
    setViewTag(btn_Gift_Select_, jsonInt(gift.value(QStringLiteral("price"))));
    setGiftValue();
    giftTableView_->reloadData();
    btnDeliver_->setEnabled(isInputValid());
    btn_Gift_Select_->setTitleForState(giftTitle(gift));
    // The list is showing at this point, so the toggle takes its closing branch.
    onBtnGiftSelect();
}

void LuvoDeliverRedPaperViewController::setSegment(Button* button, bool selected, bool left)
{
    button->setSelected(selected);
    const QString image = selected ? (left ? QStringLiteral("btn_tab_left_btn_selected.png")
                                           : QStringLiteral("btn_tab_right_btn_selected.png"))
                                   : (left ? QStringLiteral("btn_tab_left_btn_normal.png")
                                           : QStringLiteral("btn_tab_right_btn_normal.png"));
    // The 5-point caps keep the ends of the image unstretched. If the image is missing, the plain
    // background colour set below still tells the two halves apart.
    if (ImagePtr background = Image::imageNamed(image))
        button->setBackgroundImageForState(background->stretchableImageWithLeftCapWidthTopCapHeight(5, 5));
    setViewBackgroundColor(button, selected ? kSegmentSelectedBackground : kSegmentBackground);
    const QColor color = selected ? LuvoPalette::kAccent : LuvoPalette::kMuted;
    // Set for all three states, so the title keeps this colour while pressed or selected.
    for (int state : {ControlStateNormal, ControlStateHighlighted, ControlStateSelected})
        button->setTitleColorForState(color, state);
}

void LuvoDeliverRedPaperViewController::onBtnDeliverNow()
{
    tf1_->resignFirstResponder();
    tf2_->resignFirstResponder();
    setSegment(btnDeliverNow_, true, true);
    setSegment(btnDeliverDelay_, false, false);
    // Only hides the delay row. The chosen time stays in its tag and shows again when the user
    // returns to the delayed mode; onBtnDeliver ignores it while "now" is selected.
    for (QWidget* row : {static_cast<QWidget*>(tfBg4_.data()), static_cast<QWidget*>(lblWord1_.data()),
                         static_cast<QWidget*>(lblWord2_.data()), static_cast<QWidget*>(btn_Time_Select_.data())})
        setViewHidden(row, true);
}

void LuvoDeliverRedPaperViewController::onBtnDeliverDelay()
{
    tf1_->resignFirstResponder();
    tf2_->resignFirstResponder();
    setSegment(btnDeliverNow_, false, true);
    setSegment(btnDeliverDelay_, true, false);
    for (QWidget* row : {static_cast<QWidget*>(tfBg4_.data()), static_cast<QWidget*>(lblWord1_.data()),
                         static_cast<QWidget*>(lblWord2_.data()), static_cast<QWidget*>(btn_Time_Select_.data())})
        setViewHidden(row, false);
}

void LuvoDeliverRedPaperViewController::onBtnTimeSelect()
{
    tf1_->resignFirstResponder();
    tf2_->resignFirstResponder();
    const int n = int(pickerTitles_.size());
    auto* picker = new PlainPickerView(kPickerFrame, plainPickerParent_);
    picker->setObjectName(QStringLiteral("delayPicker"));
    picker->setDelegate(this);
    picker->setDataSource(this);
    // Opens on the current choice in the upper half of the mirrored rows: with three titles, tag 0
    // is row 2 and tag 2 is row 0. The panel is still hidden here, so a selection reported by this
    // call would be ignored by pickerViewDidSelectRowInComponent.
    picker->showAtIndex(n - viewTag(btn_Time_Select_) - 1);
    plainPicker_ = picker;
    setViewAlpha(btnMask_, 0);
    setViewBackgroundColor(btnMask_, LuvoPalette::kMaskShade);
    setViewHidden(btnMask_, false);
    setViewHidden(plainPickerParent_, false);
    // The mask is raised first and the panel second, so the panel ends up above the mask and can
    // be used while the form below is covered.
    bringSubviewToFront(view(), btnMask_);
    bringSubviewToFront(view(), plainPickerParent_);
    const qreal height = viewBounds(view()).height();
    setViewFrame(plainPickerParent_, QRectF(0, height, 320, 216));
    ViewAnimation::animateWithDuration(250, [this, height] {
        setViewFrame(plainPickerParent_, QRectF(0, height - 216, 320, 216));
        setViewAlpha(btnMask_, 1);
    });
}

int LuvoDeliverRedPaperViewController::pickerViewNumberOfRowsInComponent(PlainPickerView*, int)
{
    // The titles are mirrored around the shortest delay. Three titles give five rows, which read
    // 10, 5, 3, 5, 10.
    return int(pickerTitles_.size()) * 2 - 1;
}

QString LuvoDeliverRedPaperViewController::pickerViewTitleForRowForComponent(PlainPickerView*, int row, int)
{
    // The distance from the middle row is the title's index: for three titles, rows 0 to 4 give 2,
    // 1, 0, 1, 2.
    return pickerTitles_.value(std::abs(row + 1 - int(pickerTitles_.size())));
}

void LuvoDeliverRedPaperViewController::pickerViewDidSelectRowInComponent(PlainPickerView*, int row, int)
{
    if (isViewHidden(plainPickerParent_))
        return;
    closePicker(row);
}

void LuvoDeliverRedPaperViewController::closePicker(int row)
{
    // The same mapping as for the titles, so row 4 gives |4 - 3 + 1| = 2, the 10 minute entry,
    // just as row 0 does.
    const int tag = std::abs(row - int(pickerTitles_.size()) + 1);
    setViewTag(btn_Time_Select_, tag);
    btn_Time_Select_->setTitleForState(pickerTitles_.value(tag));
    const qreal height = viewBounds(view()).height();
    QPointer<LuvoDeliverRedPaperViewController> self = this;
    ViewAnimation::animateWithDuration(
        250,
        [this, height] {
            setViewFrame(plainPickerParent_, QRectF(0, height, 320, 216));
            setViewAlpha(btnMask_, 0);
        },
        [self](bool) {
            if (!self)
                return;
            setViewHidden(self->plainPickerParent_, true);
            setViewHidden(self->btnMask_, true);
            // onBtnTimeSelect makes a new picker each time, so the old one is removed once it has
            // slid out of sight.
            if (self->plainPicker_)
                removeFromSuperview(self->plainPicker_);
        });
}

void LuvoDeliverRedPaperViewController::onBtnMask()
{
    if (!isViewHidden(plainPickerParent_)) {
        // Passes the row that stands for the current tag, so closePicker computes the same tag
        // again and a tap outside keeps the choice.
        closePicker(int(pickerTitles_.size()) - viewTag(btn_Time_Select_) - 1);
        return;
    }
    if (!isViewHidden(listContainer_))
        onBtnGiftSelect();
}

void LuvoDeliverRedPaperViewController::onBtnDeliver()
{
    const int redPapers = viewTag(tf1_);
    const int gifts = viewTag(tf2_);
    // Gifts may equal packets but not be fewer: 10 gifts in 12 packets is refused.
    if (gifts < redPapers) {
        showToastView(localizedString(QStringLiteral("礼物总数必须大于等于红包数哦~")));
        return;
    }
    // Computed again from price and count in 64 bits, because the tag of lblShowMoney_ holds the
    // total only as an int.
    const qint64 total = qint64(viewTag(btn_Gift_Select_)) * gifts;
    // Lets exactly 10000 through: at price 50, 199 gifts make 9950 and are refused, while 200
    // gifts pass.
    if (!(total > kLeastTotal - 1)) {
        showToastView(localizedString(QStringLiteral("至少派发总计10000秀币的红包哦")));
        return;
    }
    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    // Unknown user details are treated like a short balance and lead to recharge. A balance equal
    // to the total is enough.
    if (!me || me->money < total) {
        recharge();
        return;
    }
    const int giftId = jsonInt(giftList_.value(viewTag(giftTableView_)).toMap().value(QStringLiteral("giftId")));
    const int index = viewTag(btn_Time_Select_);
    // The tag counts only while the delayed half is selected, so index 1 gives 5 minutes there and
    // 0 in "now" mode. The range check keeps the index inside the three delays.
    const int delay = btnDeliverDelay_->isSelected() && index >= 0 && index <= 2 ? kDelayMinutes[index] : 0;
    // A packet that did not go out stays on this screen to be sent again.
    if (!redPackets_ ||
        !redPackets_->sendDeliverRedPaperMsgGiftCountRedPaperCountDelay(giftId, gifts, redPapers, delay))
        return;
    // Reached only after the room accepted the packet, so refused or failed attempts are not
    // recorded.
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionDeliver, this);
    redPackets_->returnToRoomWithToast(localizedString(QStringLiteral("红包上路了，感谢土豪！")));
}

int LuvoDeliverRedPaperViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(giftList_.size());
}

qreal LuvoDeliverRedPaperViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kGiftRow;
}

TableViewCell* LuvoDeliverRedPaperViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                                 const IndexPath& indexPath)
{
    // Each cell sends its button taps to onGiftCellBtn, which reads the row from the tag of the
    // button.
    auto* cell = new JyRedPaperGiftListCell(TableViewCell::Style::Default, JyRedPaperGiftListCell::kIdentifier,
                                            viewFrame(tableView).width(), this,
                                            [this](Button* sender) { onGiftCellBtn(sender); });
    cell->setInfoRow(giftList_.value(indexPath.row).toMap(), indexPath.row);
    // The table's own tag holds the chosen row, so the highlight follows the selection at the next
    // reload.
    cell->highlighted(indexPath.row == viewTag(tableView));
    return cell;
}
