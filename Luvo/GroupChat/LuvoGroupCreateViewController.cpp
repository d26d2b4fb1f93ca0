/*
 * Builds the group creation form and takes it from typing to the server's answer. Edits arrive as
 * text-change notifications in textEditChanged, which cuts over-long text and decides whether the
 * create button is enabled. The button runs createGroup, which trims and checks the texts, uploads
 * a chosen portrait first and ends in sendCreate. The answer comes back through the shared
 * LuvoXMPPManager's events, and creating_ tells this form's own request from others. The fields
 * must exist before the button is built, because its state is read from them.
 */
#include "Luvo/GroupChat/LuvoGroupCreateViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"
#include "Luvo/GroupChat/LuvoGroupPortrait.h"
#include "Luvo/GroupChat/LuvoGroupTexts.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/navigation_controller.h"

namespace {

// Frames inside the 70-point portrait row: the 50-point picture starts at 10, which leaves 10
// points above and below it.
constexpr QRectF kHeadFrame(12, 10, 50, 50);
constexpr QRectF kHeadTitleFrame(74, 25, 200, 20);
constexpr qreal kHeadTitleFontSize = 15;
constexpr qreal kQuotaFontSize = 13;
constexpr QRectF kFieldPaddingFrame(0, 0, 12, 44);
constexpr QRectF kDescPlaceholderFrame(14, 10, 200, 20);

// The form is laid out for a fixed width of 320 points; the frames below are computed from it.
constexpr qreal kWidth = 320;
constexpr qint64 kSlideMs = 250;
// Tag of the portrait sheet. It is the one sheet this form opens, so the click handler does not
// look at the tag.
constexpr int kSheetHead = 1;

LuvoXMPPManager* xmpp()
{
    return LuvoXMPPManager::sharedInstance();
}

// Takes the key as UTF-8 because the Chinese literals below serve as the lookup keys themselves.
QString createText(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

} // namespace

const QColor LuvoGroupCreateViewController::kEnabledColor{96, 184, 234};
const QColor LuvoGroupCreateViewController::kDisabledColor{210, 210, 210};

LuvoGroupCreateViewController::LuvoGroupCreateViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

// The manager and the notification center are shared and outlive the form, so both must drop it
// here or they would call into a destroyed object.
LuvoGroupCreateViewController::~LuvoGroupCreateViewController()
{
    xmpp()->unsubscribe(this);
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LuvoGroupCreateViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    LuvoXMPPManager* service = xmpp();
    service->membership().events().didCreateGroup.subscribe(this,
                                                            &LuvoGroupCreateViewController::xmppManagerDidCreateGroup);
    service->membership().events().didNotCreateGroup.subscribe(
        this, &LuvoGroupCreateViewController::xmppManagerDidNotCreateGroup);
    setTitle(createText("创建群组"));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    portrait_ = new LuvoGroupPortrait(this);

    const QRectF bounds = viewBounds(view());
    content_ = new View(QRectF(0, 0, kWidth, bounds.height()), view());
    setAutoresizingMask(content_, kAutoresizingFlexibleSize);
    content_->setObjectName(QStringLiteral("createContent"));
    // Behind every field: a tap anywhere else ends the editing.
    auto* background = new Button(QRectF(0, 0, kWidth, bounds.height()), content_);
    setAutoresizingMask(background, kAutoresizingFlexibleSize);
    background->setObjectName(QStringLiteral("createBackground"));
    background->addTarget(this, [this](Button*) { resignResponder(); });

    // The order sets the stacking and the dependencies: the background button already lies beneath
    // these views, and buildCreateButton comes last because it reads name_ and desc_, which are
    // null until their builders have run.
    buildHeadRow();
    buildQuota();
    buildNameField();
    buildDescBox();
    buildCreateButton();

    // The observers are registered without naming a field, so the handler compares the sender with
    // name_ and desc_ and drops changes made in other text inputs.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const char* notice : {kTextFieldTextDidChangeNotification, kTextViewTextDidChangeNotification})
        center.addObserver(this, QString::fromLatin1(notice), [this](const Notification& n) {
            if (n.object == name_ || n.object == desc_)
                textEditChanged(n.object);
        });
}

// The row that picks the group's portrait: the portrait, its title and the arrow.
void LuvoGroupCreateViewController::buildHeadRow()
{
    auto* headRow = new Button(QRectF(0, 12, kWidth, 70), content_);
    headRow->setObjectName(QStringLiteral("headRow"));
    setViewBackgroundColor(headRow, Qt::white);
    headRow->addTarget(this, [this](Button*) { onBgButton(); });
    head_ = new ImageView(kHeadFrame, headRow);
    head_->setObjectName(QStringLiteral("headImage"));
    head_->setContentMode(ContentMode::ScaleAspectFill);
    ViewLayer::of(head_)->setCornerRadius(5);
    ViewLayer::of(head_)->setMasksToBounds(true);
    head_->setImage(Image::imageNamed(QStringLiteral("qunzu_head")));
    // The picture, like the title and the arrow below, takes no touches, so a tap on it counts as
    // a tap on the row.
    setUserInteractionEnabled(head_, false);
    auto* headTitle = new Label(kHeadTitleFrame, headRow);
    headTitle->setFont(systemFontOfSize(kHeadTitleFontSize));
    headTitle->setTextColor(LuvoPalette::kDarkText);
    headTitle->setText(createText("修改群头像"));
    setUserInteractionEnabled(headTitle, false);
    auto* arrow = new ImageView(QRectF(kWidth - 24, 28, 8, 14), headRow);
    arrow->setImage(Image::imageNamed(QStringLiteral("arrowhead1-icon")));
    setUserInteractionEnabled(arrow, false);
}

// How many groups the user may create and has created.
void LuvoGroupCreateViewController::buildQuota()
{
    quota_ = new Label(QRectF(12, 88, kWidth - 24, 20), content_);
    quota_->setObjectName(QStringLiteral("createQuota"));
    quota_->setFont(systemFontOfSize(kQuotaFontSize));
    quota_->setTextColor(LuvoPalette::kSecondaryText);
    // The two numbers fill the format in this order, the limit first. They are read once, when the
    // form is built, and are not refreshed afterwards.
    quota_->setText(luvo_tools_detail::localizedFormat(
        "您可以创建%d个群，当前已经创建%d个。", {xmpp()->limits().canCreateCount, xmpp()->limits().createdCount}));
}

// The group's name, with room on the left.
void LuvoGroupCreateViewController::buildNameField()
{
    name_ = new TextField(QRectF(0, 114, kWidth, 44), content_);
    name_->setObjectName(QStringLiteral("groupNameField"));
    setViewTag(name_, kNameTag);
    setViewBackgroundColor(name_, Qt::white);
    name_->setPlaceholder(createText("群名称      3-10个字"));
    name_->setClearButtonMode(TextField::ViewMode::WhileEditing);
    name_->setLeftView(new View(kFieldPaddingFrame));
    name_->setLeftViewMode(TextField::ViewMode::Always);
    name_->setDelegate(this);
}

// The group's description, its placeholder and the count of what is typed.
void LuvoGroupCreateViewController::buildDescBox()
{
    auto* descBox = new View(QRectF(0, 168, kWidth, 110), content_);
    setViewBackgroundColor(descBox, Qt::white);
    desc_ = new TextView(QRectF(8, 4, kWidth - 16, 80), descBox);
    desc_->setObjectName(QStringLiteral("groupDescView"));
    setViewTag(desc_, kDescTag);
    desc_->setDelegate(this);
    descPlaceholder_ = new Label(kDescPlaceholderFrame, descBox);
    descPlaceholder_->setTextColor(LuvoPalette::kPlaceholderText);
    descPlaceholder_->setText(createText("群介绍"));
    setUserInteractionEnabled(descPlaceholder_, false);
    counter_ = new Label(QRectF(kWidth - 92, 86, 80, 20), descBox);
    counter_->setObjectName(QStringLiteral("descCounter"));
    counter_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counter_->setTextColor(LuvoPalette::kSecondaryText);
    // Starts as "0/40"; updateCounter rewrites it in the same form.
    counter_->setText(QStringLiteral("0/%1").arg(kDescMax));
}

// The create button, enabled by what is typed.
void LuvoGroupCreateViewController::buildCreateButton()
{
    createBtn_ = new Button(QRectF(12, 296, kWidth - 24, 44), content_);
    createBtn_->setObjectName(QStringLiteral("createButton"));
    createBtn_->setTitleForState(createText("创 建"));
    createBtn_->setTitleColorForState(Qt::white);
    ViewLayer::of(createBtn_)->setCornerRadius(4);
    createBtn_->addTarget(this, [this](Button*) { createGroup(); });
    // Gives the button its first state. With both fields empty it starts disabled and grey.
    shouldCreatBtnEnable();
}

// Handles both inputs: a sender other than name_ is taken to be the description. The placeholder
// is switched before the composition check, so it disappears as soon as uncommitted input shows
// up. A committed name of 12 units is cut to at most 10, and the button's state is worked out
// after the cut.
void LuvoGroupCreateViewController::textEditChanged(QObject* field)
{
    const bool isName = field == name_;
    if (!isName)
        setViewHidden(descPlaceholder_, !desc_->text().isEmpty());
    // A composition in progress is part of the text; it is cut once committed.
    const bool composing = isName ? name_->hasMarkedText() : desc_->hasMarkedText();
    if (!composing) {
        const int max = isName ? kNameMax : kDescMax;
        if (isName && name_->text().size() > max)
            name_->setText(LuvoGroupTexts::wholePrefix(name_->text(), max));
        if (!isName) {
            if (desc_->text().size() > max)
                desc_->setText(LuvoGroupTexts::wholePrefix(desc_->text(), max));
            // Runs after the cut, so the number shown does not exceed the maximum once the text is
            // committed.
            updateCounter();
        }
    }
    shouldCreatBtnEnable();
}

void LuvoGroupCreateViewController::updateCounter()
{
    counter_->setText(QStringLiteral("%1/%2").arg(desc_->text().size()).arg(kDescMax));
}

// Needs name_, desc_ and createBtn_ to exist. A name of three blanks with the description "x"
// enables the button here, yet createGroup refuses it because the trimmed name has length 0.
void LuvoGroupCreateViewController::shouldCreatBtnEnable()
{
    // The texts as typed: blanks count here and are trimmed only when the form is sent.
    const bool enabled = name_->text().size() >= kNameMin && !desc_->text().isEmpty();
    createBtn_->setEnabled(enabled);
    setViewBackgroundColor(createBtn_, enabled ? kEnabledColor : kDisabledColor);
}

void LuvoGroupCreateViewController::resignResponder()
{
    name_->resignFirstResponder();
    desc_->resignFirstResponder();
}

bool LuvoGroupCreateViewController::textFieldShouldReturn(TextField*)
{
    resignResponder();
    return true;
}

bool LuvoGroupCreateViewController::textViewShouldChangeTextInRangeReplacementText(TextView*, TextRange,
                                                                                   const QString& text)
{
    // The return key ends the editing instead of breaking the line.
    if (text == u"\n") {
        resignResponder();
        return false;
    }
    return true;
}

// Moves the form up while the description is edited. On a screen 568 points high the box goes from
// 168 to 118; on a 480-point screen the shift of 132 brings it to 36.
void LuvoGroupCreateViewController::textViewDidBeginEditing(TextView*)
{
    slideContent(Screen::bounds().height() >= 568 ? -50 : -132);
}

// Cuts once more, because textEditChanged leaves text alone while a composition is open and the
// editing may end with too much in the box. The form then slides back to its place.
void LuvoGroupCreateViewController::textViewDidEndEditing(TextView*)
{
    if (desc_->text().size() > kDescMax)
        desc_->setText(LuvoGroupTexts::wholePrefix(desc_->text(), kDescMax));
    updateCounter();
    slideContent(0);
}

// Changes just the top edge and keeps the size, so passing 0 restores the resting position
// whatever the shift was.
void LuvoGroupCreateViewController::slideContent(qreal y)
{
    ViewAnimation::animateWithDuration(kSlideMs, [this, y] {
        QRectF frame = viewFrame(content_);
        frame.moveTop(y);
        setViewFrame(content_, frame);
    });
}

// The destructive "Delete" entry gets a text only while a picture is chosen; otherwise there is
// nothing to remove.
void LuvoGroupCreateViewController::onBgButton()
{
    resignResponder();
    auto* sheet = new LuvoActionSheet(QString(), this, createText("Cancel"), chosen_ ? createText("Delete") : QString(),
                                      QString(), {createText("ChoosePhoto"), createText("TakePhoto")});
    sheet->setObjectName(QStringLiteral("headSheet"));
    setViewTag(sheet, kSheetHead);
    sheet->showActionSheet();
}

// The cancel and delete positions are asked of the sheet and handled first. What remains is a
// picture source, where index 1 stands for "TakePhoto", the second of the listed choices.
void LuvoGroupCreateViewController::actionSheetClickedButtonAtIndex(LuvoActionSheet* sheet, int index)
{
    if (index == sheet->indexCancelBtn())
        return;
    if (index == sheet->indexDestructiveBtn()) {
        // With chosen_ empty, createGroup skips the upload and sends an empty portrait address.
        chosen_.reset();
        head_->setImage(Image::imageNamed(QStringLiteral("qunzu_head")));
        return;
    }
    portrait_->present(index == 1, [this](const ImagePtr& picture) {
        chosen_ = picture;
        head_->setImage(picture);
    });
}

// Checks the trimmed texts, since the button's state rests on the untrimmed ones: "ab " has three
// units and enables the button but is refused here with two. The name is checked first, so one
// toast appears at a time.
void LuvoGroupCreateViewController::createGroup()
{
    resignResponder();
    const QString name = LuvoGroupTexts::trimBlanks(name_->text());
    const QString desc = LuvoGroupTexts::trimBlanks(desc_->text());
    if (name.size() < kNameMin) {
        showToastView(createText("群名称不能少于3个字符！"));
        return;
    }
    if (desc.isEmpty()) {
        showToastView(createText("群介绍不能为空！"));
        // A description of nothing but blanks is thrown away, and the placeholder, counter and
        // button are brought in line with the empty box by hand.
        desc_->setText(QString());
        setViewHidden(descPlaceholder_, false);
        updateCounter();
        shouldCreatBtnEnable();
        return;
    }
    if (!chosen_) {
        sendCreate(name, desc, QString());
        return;
    }
    // The picture stays chosen when its upload fails, so the next tap uploads it again.
    portrait_->upload(chosen_, [this, name, desc](const QString& url) { sendCreate(name, desc, url); });
}

void LuvoGroupCreateViewController::sendCreate(const QString& name, const QString& desc, const QString& portrait)
{
    showLoadingView(createText("正在创建"));
    // Set before the request goes out, so that even an immediate answer is recognised as this
    // form's.
    creating_ = true;
    xmpp()->membership().createGroupAndGroupDescAndPortrait(name, desc, portrait);
}

void LuvoGroupCreateViewController::xmppManagerDidCreateGroup(const std::shared_ptr<LuvoXMPPCreatedGroupMsg>& msg)
{
    if (!creating_ || !msg->group)
        return;
    creating_ = false;
    hideLoadingView();
    LuvoEntryPoints* app = context().app;
    NavigationController* nav = app && app->navController() ? app->navController() : navigationController();
    if (!nav)
        return;
    // The navigation controller and the profile are held in locals, so nothing after the pop reads
    // a member of the form.
    auto* profile = new LuvoGroupDetailViewController(msg->group->groupID);
    // The form leaves the stack: Back from the new profile leads to where the form was opened.
    nav->popViewController(false);
    nav->pushViewController(profile, true);
}

// Answers a refusal with a toast and leaves fields and picture untouched, so the user can correct
// the entry and tap again. A code not listed below keeps the general failure text.
void LuvoGroupCreateViewController::xmppManagerDidNotCreateGroup(const LuvoXMPPErrorMsgPtr& error)
{
    if (!creating_)
        return;
    creating_ = false;
    hideLoadingView();
    const char* key = "创建失败！";
    switch (error->errorCode) {
    case -1: key = "网络链接断开！"; break;
    case -2: key = "认证失败！"; break;
    case -3: key = "等级小于三级！"; break;
    case -4: key = "未绑定手机！"; break;
    case -5: key = "群名称已被占用，换一个试试吧！"; break;
    case -6: key = "用户已创建过群！"; break;
    default: break;
    }
    showToastView(createText(key));
}
