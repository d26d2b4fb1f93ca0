#include "Luvo/LoginRegistration/LuvoEnterPhoneNumViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LoginRegistration/LoginWidgets.h"
#include "Luvo/LoginRegistration/LuvoSmsCodes.h"

#include "Luvo/Common/PWDTextField.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/url_opener.h"

#include <QUrl>

namespace {

constexpr QRectF kDescribeLabelFrame(10, 10, 300, 40);
constexpr QRectF kPhoneNumTextFieldFrame(10, 56, 300, 44);
constexpr QRectF kNextButtonFrame(10, 112, 300, 42);
constexpr QRectF kHotlineTableViewFrame(0, 190, 320, 44);
constexpr QRectF kArrowFrame(0, 0, 9, 16);

constexpr int kFontSize = 17;
const QColor kCellTextLabelText = QColor::fromRgbF(0.44, 0.44, 0.44);

} // namespace

using namespace LuvoSmsCodes;

LuvoEnterPhoneNumViewController::LuvoEnterPhoneNumViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

QString LuvoEnterPhoneNumViewController::hotlineNumber()
{
    return Settings::string(QLatin1String(kHotlineSetting));
}

void LuvoEnterPhoneNumViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setFormBackground(view());
    view()->installEventFilter(this);
    const bool recovery = smsType_ != kSmsTypeBindPhone;
    setTitle(localizedString(recovery ? QStringLiteral("Looking for password") : QStringLiteral("Phone num binding")));

    describeLabel_ = new Label;
    describeLabel_->setObjectName(QStringLiteral("describeLabel"));
    describeLabel_->setText(localizedString(recovery ? QStringLiteral("Looking for password describe")
                                                     : QStringLiteral("Phone num binding describe")));
    describeLabel_->setTextColor(LuvoPalette::kDescriptionText);
    describeLabel_->setNumberOfLines(0);
    setViewFrame(describeLabel_, kDescribeLabelFrame);
    addSubview(view(), describeLabel_);

    phoneNumTextField_ = new TextField;
    phoneNumTextField_->setObjectName(QStringLiteral("phoneNumTextField"));
    phoneNumTextField_->setPlaceholder(localizedString(QStringLiteral("Phone num")));
    phoneNumTextField_->setBorderStyle(TextField::BorderStyle::RoundedRect);
    phoneNumTextField_->setDelegate(this);
    phoneNumTextField_->addTarget(
        this, [this](TextField* f) { textFieldEditchange(f); }, TextFieldEvent::EditingChanged);
    setViewFrame(phoneNumTextField_, kPhoneNumTextFieldFrame);
    addSubview(view(), phoneNumTextField_);

    nextButton_ = new Button;
    nextButton_->setObjectName(QStringLiteral("nextButton"));
    nextButton_->setTitleForState(localizedString(QStringLiteral("Next")));
    nextButton_->setTitleColorForState(Qt::white);
    LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(
        nextButton_, QStringLiteral("Login-&-Register_btn1_normal"), QStringLiteral("Login-&-Register_btn1_pressed"));
    nextButton_->setEnabled(false);
    nextButton_->addTarget(this, [this](Button*) { onNextButton(); });
    setViewFrame(nextButton_, kNextButtonFrame);
    addSubview(view(), nextButton_);

    hotlineTableView_ = new TableView(kHotlineTableViewFrame);
    hotlineTableView_->setObjectName(QStringLiteral("hotlineTableView"));
    hotlineTableView_->setRowHeight(44);
    hotlineTableView_->setDataSource(this);
    hotlineTableView_->setDelegate(this);
    if (LuvoTools::isIOS7()) {
        QRectF frame = viewFrame(hotlineTableView_);
        frame.adjust(0, -30, 0, 30);
        setViewFrame(hotlineTableView_, frame);
    }
    addSubview(view(), hotlineTableView_);
    setViewHidden(hotlineTableView_, !recovery);
    hotlineTableView_->reloadData();
    phoneNumTextField_->becomeFirstResponder();
}

bool LuvoEnterPhoneNumViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view() && event->type() == QEvent::MouseButtonRelease && phoneNumTextField_)
        phoneNumTextField_->resignFirstResponder();
    return LuvoBaseViewController::eventFilter(watched, event);
}

// --- Input ---------------------------------------------------------------------------------------

bool LuvoEnterPhoneNumViewController::textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField,
                                                                                              TextRange range,
                                                                                              const QString& string)
{
    return shouldChangeDigits(textField, range, string, kPhoneNumLength, nextButton_);
}

void LuvoEnterPhoneNumViewController::textFieldEditchange(TextField* textField)
{
    if (textField->text().isEmpty())
        nextButton_->setEnabled(false);
}

bool LuvoEnterPhoneNumViewController::textFieldShouldReturn(TextField* textField)
{
    textField->resignFirstResponder();
    onNextButton();
    return true;
}

// --- The code request ----------------------------------------------------------------------------

void LuvoEnterPhoneNumViewController::onNextButton()
{
    phoneNumTextField_->resignFirstResponder();
    if (!nextButton_->isEnabled() || !isAllDigits(phoneNumTextField_->text()) || !LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("Submitting...")));
    auto param = std::make_shared<HttpRequestSendSMSParam>();
    param->phoneNum = phoneNumTextField_->text().toLongLong();
    param->smsType = smsType_;
    requestGetVerificationCode(param);
}

void LuvoEnterPhoneNumViewController::requestGetVerificationCode(std::shared_ptr<HttpRequestSendSMSParam> param)
{
    LuvoRequest::sendForCode(this, param,
                             [this, param](int tagCode, const QVariantMap&) { handleCodeReply(param, tagCode); });
}

void LuvoEnterPhoneNumViewController::handleCodeReply(const std::shared_ptr<HttpRequestSendSMSParam>& param,
                                                      int tagCode)
{
    hideLoadingView();
    showCodeReply(this, *param, tagCode, [this](const QString& title, const QString& text) {
        showNoticeViewWithTitleWithContentWithButtonTitle(title, text, localizedString(QStringLiteral("I Got It")));
    });
}

void LuvoEnterPhoneNumViewController::showNoticeViewWithTitleWithContentWithButtonTitle(const QString& title,
                                                                                        const QString& content,
                                                                                        const QString& buttonTitle)
{
    hideNoticeView();
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->showPlainTextNoticeView(view(), title, content, {}, buttonTitle, 0, this);
}

void LuvoEnterPhoneNumViewController::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}

// --- Hotline -------------------------------------------------------------------------------------

int LuvoEnterPhoneNumViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return 1;
}

TableViewCell* LuvoEnterPhoneNumViewController::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath&)
{
    const QString identifier = QStringLiteral("myCell");
    TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = new TableViewCell(TableViewCell::Style::Value1, identifier);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
        auto* arrow = new ImageView;
        arrow->setImage(Image::imageNamed(QStringLiteral("gray_accessoryarrow")));
        setViewFrame(arrow, kArrowFrame);
        cell->setAccessoryView(arrow);
        QFont font = cell->textLabel()->font();
        font.setPixelSize(kFontSize);
        cell->textLabel()->setFont(font);
        cell->textLabel()->setTextColor(kCellTextLabelText);
        cell->detailTextLabel()->setTextColor(Qt::gray);
    }
    cell->setObjectName(QStringLiteral("hotlineCell"));
    cell->textLabel()->setText(localizedString(QStringLiteral("Service hotline")));
    cell->detailTextLabel()->setText(hotlineNumber());
    return cell;
}

void LuvoEnterPhoneNumViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const QString number = hotlineNumber();
    if (number.isEmpty())
        return;
    UrlOpener::openURL(QUrl(QStringLiteral("tel://%1").arg(number)));
}
