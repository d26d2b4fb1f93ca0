// The card's two lower sections: the property grid (props, cars, lucky numbers and show tickets as
// tiles, with the default car's and the worn number's marks) and the user's groups; the default car
// and the worn number chosen on the grid; a group row opening the group's profile.
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/NameCard/LuvoNameCardViewController.h"

#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/NameCard/LuvoNameCardGroupsSection.h"

#include "platform/epoch_time.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <QDateTime>

namespace {

constexpr qreal kLineFontSize = 10;
// The picture, plate and ticket frames are in the tile's own coordinates, within its 98 by 62
// points. kNumberFrame is relative to the plate, because the number label is a child of the plate.
constexpr QRectF kTilePictureFrame(16, 13, 65, 35);
constexpr QRectF kPlateFrame(14, 23, 70, 15);
constexpr QRectF kNumberFrame(14, 0, 55, 15);
constexpr qreal kNumberFontSize = 12;
constexpr QRectF kTicketPictureFrame(6, 13, 86, 36);

} // namespace

using luvo_tools_detail::localizedFormat;

namespace {

// The steps are larger than the tile. A row step of 98 leaves 36 points under the 62-point tile
// for the text lines, which start 62 and 74 points below the tile's top.
constexpr qreal kRowStep = 98;
constexpr qreal kColumnStep = 104;

QString gridText(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

// The mark a tile carries on top of its other views.
ImageView* addMark(QWidget* tile, const QString& image)
{
    auto* mark = new ImageView(
        QRectF(0, 0, LuvoNameCardViewController::kTileWidth, LuvoNameCardViewController::kTileHeight), tile);
    // The image name doubles as the object name. moveMark relies on it to recognise the mark it
    // has to remove.
    mark->setObjectName(image);
    mark->setImage(Image::imageNamed(image));
    mark->show();
    return mark;
}

// The lines are placed in the grid's content view and not in the tile, as they lie below the
// tile's bottom edge. They are as wide as a tile, so centred text sits under its middle.
Label* addLine(QWidget* parent, qreal x, qreal y, const QString& text)
{
    auto* line = new Label(QRectF(x, y, LuvoNameCardViewController::kTileWidth, 16), parent);
    line->setFont(systemFontOfSize(kLineFontSize));
    line->setTextAlignment(Qt::AlignCenter);
    line->setTextColor(LuvoPalette::kDimText);
    line->setText(text);
    line->show();
    return line;
}

QString durationText(double leftTime)
{
    // Two values are special: -1 never runs out and 0 has expired. Anything else is turned into
    // days by daysLeft.
    if (leftTime == -1)
        return gridText("Duration: Lifetime");
    if (leftTime == 0)
        return gridText("Duration: Expired");
    return localizedFormat("Duration:%dDays", {LuvoNameCardDataSource::daysLeft(leftTime)});
}

QString ticketTimeText(double startMs, double endMs)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(epochMs(startMs));
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(epochMs(endMs));
    // The start is written with month, day, hour and minute, the end with its clock time only. A
    // show on 5 March from 20:00 to 22:30 passes 3, 5, 20 and 0 to the format, and "-22:30" is
    // appended.
    const QString from = localizedFormat(
        "date time", {start.date().month(), start.date().day(), start.time().hour(), start.time().minute()});
    return QStringLiteral("%1-%2").arg(from, end.toString(QStringLiteral("HH:mm")));
}

} // namespace

// ---- Property ------------------------------------------------------------------------------------

void LuvoNameCardViewController::updateProveryInfo()
{
    // The order in the callback is needed: updateGroupView returns at once until
    // layoutProvertyView has marked the grid as laid out, and the groups are placed below the
    // grid.
    source_->loadProperty([this] {
        layoutProvertyView();
        updateGroupView();
    });
}

// Where the grid has got to: each tile goes at the flow's place; a tile that would pass the screen's
// edge starts a row.
struct LuvoNameCardViewController::TileFlow {
    qreal screenWidth = 0;
    qreal x = 10;
    qreal y = 6;
    int number = 0;

    QPointF place(QWidget* tile)
    {
        // On a screen 320 wide, tiles start at x 10, 114 and 218, the last one ending at 316. The
        // fourth would start at 322 and end at 420, so it goes to x 10 with y raised from 6 to
        // 104.
        if (x + kTileWidth > screenWidth) {
            x = 10;
            y += kRowStep;
        }
        setViewFrame(tile, QRectF(x, y, kTileWidth, kTileHeight));
        // The number runs on through all four kinds of tile, so the names follow the order in
        // which the grid was filled.
        tile->setObjectName(QStringLiteral("propertyTile%1").arg(number++));
        tile->show();
        // The place is kept before x moves on, because the callers put the text lines under the
        // tile they have just placed.
        const QPointF at(x, y);
        x += kColumnStep;
        return at;
    }
};

namespace {

// A tile's background: a plain image, or a button for the tiles that can be chosen.
QWidget* tileBody(QWidget* parent, bool button)
{
    // The kind of view matters later: tileWithTag looks only at buttons, so plain image tiles can
    // never be picked as the place of a mark.
    if (!button) {
        auto* image = new ImageView(parent);
        image->setImage(Image::imageNamed(QStringLiteral("mp-bg-3")));
        return image;
    }
    auto* tile = new Button(parent);
    tile->setBackgroundImageForState(Image::imageNamed(QStringLiteral("mp-bg-3")));
    return tile;
}

// The tile's picture, loaded from `url` and fitted into `frame`.
void addPicture(QWidget* tile, const QRectF& frame, const QString& url)
{
    auto* view = new ImageView(frame, tile);
    view->setContentMode(ContentMode::ScaleAspectFit);
    WebImage::setImageWithURL(view, url);
    view->show();
}

} // namespace

void LuvoNameCardViewController::layoutProvertyView()
{
    // The grid is built once. A second run would add all the tiles again on top of the first ones,
    // as nothing here removes old views.
    if (provertyLaidOut_)
        return;
    // Set even when there is nothing to show, because updateGroupView waits for it and the groups
    // must still appear for a user without property.
    provertyLaidOut_ = true;
    const LuvoNameCardDataSource& data = *source_;
    if (data.props().isEmpty() && data.cars().isEmpty() && data.luckyIds().isEmpty() && data.tickets().isEmpty()) {
        setViewHidden(provertyView_, true);
        return;
    }
    const bool choosing = data.isOpenedWithoutId();
    // One flow is handed through all four calls, so each kind of tile carries on where the one
    // before stopped, in the same row if there is room.
    TileFlow flow;
    flow.screenWidth = viewBounds(view()).width();
    addPropTiles(flow);
    addCarTiles(flow, choosing);
    addLuckyIdTiles(flow, choosing);
    addTicketTiles(flow);

    QRectF content = viewFrame(provertyContentView_);
    // flow.y is the top of the last row, so one row step is added to take in that row and its
    // text. Four tiles on a 320-wide screen end with y 104, giving a height of 202.
    content.setHeight(flow.y + kRowStep);
    setViewFrame(provertyContentView_, content);
    QRectF frame = viewFrame(provertyView_);
    // The section reaches from its own top to the bottom of the content view, which includes the
    // space above the content.
    frame.setHeight(content.y() + content.height());
    setViewFrame(provertyView_, frame);
    placeSection(provertyView_);
}

// The props' tiles: picture, the expired mark and the time left.
void LuvoNameCardViewController::addPropTiles(TileFlow& flow)
{
    for (const std::shared_ptr<PropInfo>& prop : source_->props()) {
        QWidget* tile = tileBody(provertyContentView_, false);
        const QPointF at = flow.place(tile);
        addPicture(tile, kTilePictureFrame, prop->propFileName);
        // The mark is added after the picture so that it lies on top of it.
        if (prop->leftTime == 0)
            addMark(tile, QStringLiteral("mp-bg-4"));
        addLine(provertyContentView_, at.x(), at.y() + 62, durationText(prop->leftTime));
    }
}

// The cars' tiles: picture, the expired or default mark, time left and price; while `choosing`, a
// car not expired is made the default with a tap.
void LuvoNameCardViewController::addCarTiles(TileFlow& flow, bool choosing)
{
    const LuvoNameCardDataSource& data = *source_;
    for (const std::shared_ptr<CarInfo>& car : data.cars()) {
        // The cast holds because tileBody returns a Button whenever its second argument is true.
        auto* tile = static_cast<Button*>(tileBody(provertyContentView_, true));
        const QPointF at = flow.place(tile);
        addPicture(tile, kTilePictureFrame, car->photo);
        // Expiry is tested first, so an expired car gets the expired mark even if it is still the
        // default one.
        if (car->leftTime == 0)
            addMark(tile, QStringLiteral("mp-bg-4"));
        else if (car->ucId == data.defaultCarId())
            addMark(tile, QStringLiteral("mp-icon-3"));
        addLine(provertyContentView_, at.x(), at.y() + 62,
                car->leftTime == 0
                    ? gridText("Duration: Expired")
                    : localizedFormat("Duration:%dDays", {LuvoNameCardDataSource::daysLeft(car->leftTime)}));
        addLine(provertyContentView_, at.x(), at.y() + 74, localizedFormat("Price:%dVevAv", {car->nowprice}));
        // The tag and the tap go together: a car that cannot be chosen has neither. On a card
        // opened with an id no car can be chosen.
        if (choosing && car->leftTime != 0) {
            setViewTag(tile, car->ucId);
            // The id is copied for the tap handler, so the handler does not depend on the car's
            // record.
            const int ucId = car->ucId;
            tile->addTarget(this, [this, ucId](Button*) { onCarTouch(ucId); });
        }
    }
}

// The lucky numbers' tiles: the number on its plate, the expired or worn mark, the time left of a
// pretty one; while `choosing`, a number not expired is worn with a tap.
void LuvoNameCardViewController::addLuckyIdTiles(TileFlow& flow, bool choosing)
{
    // May be null when no number is worn; the mark test below allows for that.
    const std::shared_ptr<LuckyIdInfo> worn = source_->userInfo()->validId();
    for (const std::shared_ptr<LuckyIdInfo>& lucky : source_->luckyIds()) {
        auto* tile = static_cast<Button*>(tileBody(provertyContentView_, true));
        const QPointF at = flow.place(tile);
        const bool pretty = lucky->idType == 1;
        auto* plate = new ImageView(kPlateFrame, tile);
        // The image is stretched to the plate's size with fixed edges, and a missing image leaves
        // the plate empty behind the number.
        if (const ImagePtr image =
                Image::imageNamed(pretty ? QStringLiteral("lianghao-bg-1") : QStringLiteral("zunHao-bg")))
            plate->setImage(image->stretchableImageWithLeftCapWidthTopCapHeight(15, 6));
        auto* number = new Label(kNumberFrame, plate);
        number->setFont(systemFontOfSize(kNumberFontSize));
        number->setTextColor(LuvoPalette::kPrettyNumber);
        number->setTextAlignment(Qt::AlignCenter);
        number->setText(QString::number(lucky->id));
        plate->show();
        // Only a number of type 1 can expire here. One of another type with leftTime 0 gets no
        // expired mark, shows no time line and can still be chosen.
        const bool expired = pretty && lucky->leftTime == 0;
        if (expired)
            addMark(tile, QStringLiteral("mp-bg-4"));
        else if (worn && lucky->id == worn->id)
            addMark(tile, QStringLiteral("mp-icon-5"));
        if (pretty)
            addLine(provertyContentView_, at.x(), at.y() + 62,
                    localizedFormat("Duration:%dDays", {LuvoNameCardDataSource::daysLeft(lucky->leftTime)}));
        if (choosing && !expired) {
            setViewTag(tile, lucky->id);
            const int id = lucky->id;
            tile->addTarget(this, [this, id](Button*) { onLuckyIdTouch(id); });
        }
    }
}

// The show tickets' tiles: picture, the show's time and price.
void LuvoNameCardViewController::addTicketTiles(TileFlow& flow)
{
    for (const std::shared_ptr<TicketInfo>& ticket : source_->tickets()) {
        QWidget* tile = tileBody(provertyContentView_, false);
        const QPointF at = flow.place(tile);
        addPicture(tile, kTicketPictureFrame, ticket->icon);
        // The time goes on the upper line and the price 12 points below it. Tickets have no mark
        // and no tap.
        addLine(provertyContentView_, at.x(), at.y() + 62, ticketTimeText(ticket->startTime, ticket->endTime));
        addLine(provertyContentView_, at.x(), at.y() + 74, localizedFormat("Price:%dVevAv", {ticket->price}));
    }
}

QWidget* LuvoNameCardViewController::tileWithTag(int tag) const
{
    for (QWidget* tile : subviews(provertyContentView_)) {
        // The content view also holds the text labels and the image tiles, so the cast filters for
        // buttons before the tag is compared. The first match is returned.
        if (qobject_cast<Button*>(tile) && viewTag(tile) == tag)
            return tile;
    }
    return nullptr;
}

void LuvoNameCardViewController::moveMark(int oldTag, int newTag, const QString& mark)
{
    if (QWidget* old = tileWithTag(oldTag)) {
        const QList<QWidget*> views = subviews(old);
        // The mark was the last view added to its tile, so only the last one is looked at. The
        // name check keeps a picture or an expired mark from being deleted when the tile does not
        // carry this mark.
        if (!views.isEmpty() && views.last()->objectName() == mark)
            delete views.last();
    }
    // The new tile is handled on its own, so the mark also appears when no tile carried it before.
    if (QWidget* tile = tileWithTag(newTag))
        addMark(tile, mark);
}

void LuvoNameCardViewController::onCarTouch(int ucId)
{
    // Read before the request and captured by the callback, which needs the former default to know
    // where the mark must be taken from.
    const int before = source_->defaultCarId();
    if (ucId == before)
        return;
    showLoadingView(gridText("Approach is to set the default props ..."));
    source_->setDefaultCar(ucId, [this, before, ucId](LuvoNameCardDataSource::Outcome outcome) {
        hideLoadingView();
        // On a failure the marks stay as they are, still showing the former default car.
        if (outcome != LuvoNameCardDataSource::Outcome::Success) {
            showToastView(gridText("Failed to set the default approach props"));
            return;
        }
        moveMark(before, ucId, QStringLiteral("mp-icon-3"));
    });
}

void LuvoNameCardViewController::onLuckyIdTouch(int luckyId)
{
    const std::shared_ptr<LuckyIdInfo> worn = source_->userInfo()->validId();
    // 0 stands for no number worn. Tapping the number already worn ends below without a request.
    const int before = worn ? worn->id : 0;
    if (luckyId == before)
        return;
    // The record is needed for the number's type, which selects the wording of the loading and
    // failure messages.
    const std::shared_ptr<LuckyIdInfo> chosen = source_->luckyIdInfo(luckyId);
    if (!chosen)
        return;
    const bool pretty = chosen->idType == 1;
    showLoadingView(pretty ? gridText("Enabling new pretty number ...") : gridText("Enabling new zunHao number ..."));
    source_->setLuckyId(luckyId, [this, before, luckyId, pretty](LuvoNameCardDataSource::Outcome outcome) {
        hideLoadingView();
        if (outcome != LuvoNameCardDataSource::Outcome::Success) {
            showToastView(pretty ? gridText("Failed opening of the new pretty number")
                                 : gridText("Failed opening of the new zunHao number"));
            return;
        }
        moveMark(before > 0 ? before : 0, luckyId, QStringLiteral("mp-icon-5"));
        // The number also appears in the base information at the top of the card, so that part is
        // laid out again along with the moved mark.
        layoutUserIdView();
    });
}

// ---- Groups --------------------------------------------------------------------------------------

void LuvoNameCardViewController::updateGroupView()
{
    // The groups wait until no loading view is up and the grid is laid out, since their position
    // depends on what is above them.
    if (loadingView() || !provertyLaidOut_)
        return;
    LuvoXMPPManager* manager = LuvoXMPPManager::sharedInstance();
    // Another user's groups are asked for and arrive later in xmppManagerDidFetchUserGroupList.
    // The own groups are taken from the manager's list at once.
    if (!source_->isOwnCard()) {
        manager->fetchUserGroupList(userId_);
        return;
    }
    groupListArray_ = manager->groupList();
    layoutGroupView();
}

void LuvoNameCardViewController::xmppManagerDidFetchUserGroupList(const std::shared_ptr<LuvoXMPPGroupListMsg>& msg)
{
    // The room asks for its host's list too; an answer about someone else is not this card's.
    if (!msg || msg->userId != userId_ || source_->isOwnCard() || msg->groupList.isEmpty())
        return;
    groupListArray_.clear();
    for (const LuvoXMPPGroupObjectPtr& group : msg->groupList) {
        // Another user's card lists only the groups that user created. If none are left after
        // this, layoutGroupView hides the section.
        if (group->createuserid == userId_)
            groupListArray_ << group;
    }
    layoutGroupView();
}

void LuvoNameCardViewController::layoutGroupView()
{
    if (groupListArray_.isEmpty()) {
        setViewHidden(groupSection_, true);
        const QRectF property = viewFrame(provertyView_);
        // Without groups the scrolling content ends 10 points below the grid or, when the grid is
        // hidden too, at the height reached so far.
        setContentBottom(isViewHidden(provertyView_) ? contentHeight_ : property.bottom() + 10);
        return;
    }
    QList<LuvoNameCardGroupsSection::Row> rows;
    for (const LuvoXMPPGroupObjectPtr& group : groupListArray_) {
        // On the own card the groups someone else created are the user's alone to see.
        const bool onlyMyself = source_->isOwnCard() && group->createuserid != source_->myUserId();
        rows.append({group->name, group->portrait, group->groupID, onlyMyself});
    }
    groupSection_->showGroups(rows);
    // The frame is read after the rows have been handed over, so a height that depends on them is
    // counted in the content's bottom.
    QRectF frame = viewFrame(groupSection_);
    frame.moveTop(contentHeight_);
    setViewFrame(groupSection_, frame);
    setContentBottom(frame.bottom() + 10);
    setViewHidden(groupSection_, false);
}

void LuvoNameCardViewController::openGroup(int groupId)
{
    if (!context().app)
        return;
    if (NavigationController* nav = navigationController()) {
        for (ViewController* screen : nav->viewControllers()) {
            // The search ends at this card, so only the screens before it in the stack are
            // considered.
            if (screen == this)
                break;
            // The group profile is another folder's screen: known by its class name and its
            // groupID property.
            if (qstrcmp(screen->metaObject()->className(), "LuvoGroupDetailViewController") != 0)
                continue;
            // The wanted group is already open below, so the card goes back to it. This keeps card
            // and group profile from piling up when the user moves between them.
            if (screen->property("groupID").toInt() == groupId) {
                nav->popToViewController(screen, true);
                return;
            }
            // A profile of a different group is replaced: with group 5 below this card, opening
            // group 7 pops back to 5, pops that as well and pushes 7 in its place. The steps are
            // not animated, so the user sees one change.
            ViewController* replacement = context().app->makeGroupDetailViewController(groupId);
            nav->popToViewController(screen, false);
            nav->popViewController(false);
            if (replacement)
                nav->pushViewController(replacement, false);
            return;
        }
    }
    // Reached when no group profile lies below the card, or when the card has no navigation
    // controller; the app's own one is used then.
    if (NavigationController* nav = context().app->navController()) {
        if (ViewController* profile = context().app->makeGroupDetailViewController(groupId))
            nav->pushViewController(profile, true);
    }
}
