#include "Luvo/LoginRegistration/AutocompletionTableView.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/view_controller.h"

namespace {

constexpr QRectF kRemoveFrame(260, 4, 38, 38);

const QColor kBorder(0, 0, 0, 64);

const QString kRowIdentifier = QStringLiteral("AutoCompleteRowIdentifier");
constexpr int kDeleteButtonTag = 7001;

} // namespace

AutocompletionTableView::AutocompletionTableView(TextField* textfield, ViewController* parentViewController,
                                                 int userLoginType)
    : parentViewController_(parentViewController), userLoginType_(userLoginType), textfield_(textfield)
{
    setObjectName(QStringLiteral("autoCompleterTableView"));
    dropdownListArray_ = coreDataManager_.selectAllWithLoginTypeWithUsername(userLoginType_, std::nullopt);
    setViewFrame(this, resizingTableHeight(textfield));
    setDataSource(this);
    setDelegate(this);
    setRowHeight(kRowHeight);
    setScrollEnabled(true);
    setSeparatorStyle(SeparatorStyle::SingleLine);
    ViewLayer* layer = ViewLayer::of(this);
    layer->setCornerRadius(5);
    layer->setBorderWidth(0.6);
    layer->setBorderColor(kBorder);
    layer->setBackgroundColor(Qt::white);
    setViewHidden(this, true);
    if (textfield) {
        textfield->setAutocorrection(false);
        cellLabelFont_ = textfield->font();
        setTableFooterView(new View(QRectF(0, 0, viewFrame(textfield).width(), 1)));
    }
}

QRectF AutocompletionTableView::resizingTableHeight(TextField* textfield) const
{
    const QRectF field = textfield ? viewFrame(textfield) : QRectF();
    const qreal height = std::min(kRowHeight * dropdownListArray_.size(), kMaxHeight);
    return {field.x(), field.y() + field.height(), field.width(), height};
}

void AutocompletionTableView::gettignDropdownListArrayWithLoginType(int loginType)
{
    userLoginType_ = loginType;
    dropdownListArray_ = coreDataManager_.selectAllWithLoginTypeWithUsername(userLoginType_, std::nullopt);
    setViewFrame(this, resizingTableHeight(textfield_));
}

int AutocompletionTableView::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(dropdownListArray_.size());
}

TableViewCell* AutocompletionTableView::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kRowIdentifier);
    if (!cell) {
        cell = new TableViewCell(TableViewCell::Style::Default, kRowIdentifier);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        auto* remove = new Button;
        remove->setObjectName(QStringLiteral("deleteButton"));
        setViewTag(remove, kDeleteButtonTag);
        setViewFrame(remove, kRemoveFrame);
        setViewAlpha(remove, 0.6);
        remove->setImageForState(Image::imageNamed(QStringLiteral("cancel")));
        remove->setImageEdgeInsets({9, 9, 9, 9});
        addSubview(cell->contentView(), remove);
        remove->addTarget(this, [this, cell](Button*) {
            if (auto path = indexPathForCell(cell))
                deleteButtonClicked(path->row);
        });
    }
    cell->textLabel()->setFont(cellLabelFont_);
    cell->textLabel()->setText(dropdownListArray_.value(indexPath.row).username);
    return cell;
}

void AutocompletionTableView::tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    if (AutocompletionTableViewDelegate* d = aadelegate_.get())
        d->changStateDropDownWithUsernameWithPassword(dropdownListArray_.value(indexPath.row).username, {});
    hideOptionsView();
}

void AutocompletionTableView::deleteButtonClicked(int row)
{
    if (textfield_ && !isViewHidden(textfield_))
        textfield_->resignFirstResponder();
    showNoticeViewContentConfirmTitleTag(
        {}, localizedString(QStringLiteral("Are you sure you want to delete this account")),
        localizedString(QStringLiteral("Delete")), kNoticeTagBase + row);
}

void AutocompletionTableView::showNoticeViewContentConfirmTitleTag(const QString& title, const QString& content,
                                                                   const QString& confirmTitle, int tag)
{
    if (!parentViewController_)
        return;
    hideNoticeView();
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setIsWarning(true);
    noticeView_->setTag(tag);
    noticeView_->showPlainTextNoticeView(parentViewController_->view(), title, content,
                                         localizedString(QStringLiteral("Cancel")), confirmTitle, 0, this);
}

void AutocompletionTableView::hideNoticeView()
{
    if (noticeView_) {
        noticeView_->dismissNoticeView();
        noticeView_->deleteLater();
    }
    noticeView_ = nullptr;
}

void AutocompletionTableView::clickedConfirmButton()
{
    if (!noticeView_)
        return;
    const int row = noticeView_->tag() - kNoticeTagBase;
    if (row >= 0 && row < dropdownListArray_.size()) {
        const UsernameLoginType entry = dropdownListArray_[row];
        coreDataManager_.deleteWithObject(entry);
        gettignDropdownListArrayWithLoginType(userLoginType_);
        if (!dropdownListArray_.isEmpty()) {
            if (textfield_ && !isViewHidden(textfield_) && textfield_->text() == entry.username)
                textfield_->setText({});
        } else {
            if (AutocompletionTableViewDelegate* d = aadelegate_.get())
                d->changStateDropDownWithUsernameWithPassword({}, {});
            hideOptionsView();
        }
        reloadData();
    }
    hideNoticeView();
}

void AutocompletionTableView::clickedCancelButton()
{
    hideNoticeView();
}

void AutocompletionTableView::showOptionsView()
{
    setViewHidden(this, false);
    raise();
}

void AutocompletionTableView::hideOptionsView()
{
    setViewHidden(this, true);
}
