#include "Luvo/Setting/UserMessageListCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/Setting/LuvoMessageTexts.h"
#include "platform/uikit/image.h"
#include "platform/uikit/rich_text_label.h"

namespace {

constexpr qreal kTitleLabelFontSize = 15;
constexpr qreal kTimeLabelFontSize = 12;
constexpr qreal kContentLabelFontSize = 13;
constexpr QRectF kHeadIconFrame(10, 8, 45, 45);
constexpr QRectF kTitleLabelFrame(65, 10, 150, 20);
constexpr QRectF kTimeLabelFrame(200, 10, 105, 18);
constexpr QRectF kContentLabelFrame(65, 33, 225, 20);
constexpr QRectF kArrowIconFrame(300, 24, 8, 13);
constexpr qreal kRichFontSize = 13;

Label* makeLabel(const QRectF& frame, qreal fontSize, const QColor& color, const char* name)
{
    auto* label = new Label(frame);
    label->setFont(systemFontOfSize(fontSize));
    label->setTextColor(color);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

UserMessageListCell::UserMessageListCell(const QString& reuseIdentifier)
    : TableViewCell(Style::Default, reuseIdentifier)
{
    setViewBackgroundColor(this, Qt::white);
    // A held row offers its actions; the row lets go of its highlight first.
    longPress_ = new LongPressGestureRecognizer(this, [this] {
        setHighlighted(false);
        if (onLongPress)
            onLongPress();
    });
    longPress_->setShouldBegin([this] { return bool(onLongPress); });
    headIcon_ = new ImageView(kHeadIconFrame);
    headIcon_->setObjectName(QStringLiteral("headIcon"));
    ViewLayer::of(headIcon_)->setCornerRadius(45.0 / 2);
    ViewLayer::of(headIcon_)->setMasksToBounds(true);
    btnForBadget_ = new Button(kHeadIconFrame);
    btnForBadget_->setObjectName(QStringLiteral("btnForBadget"));
    btnForBadget_->addTarget(this, [this](Button* sender) {
        if (onHeadButton)
            onHeadButton(viewTag(sender));
    });
    titleLabel_ = makeLabel(kTitleLabelFrame, kTitleLabelFontSize, LuvoPalette::kDarkText, "titleLabel");
    timeLabel_ = makeLabel(kTimeLabelFrame, kTimeLabelFontSize, LuvoPalette::kDimText, "timeLabel");
    timeLabel_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    contentLabel_ = makeLabel(kContentLabelFrame, kContentLabelFontSize, LuvoPalette::kSecondaryText, "contentLabel");
    arrowIcon_ = new ImageView(kArrowIconFrame);
    arrowIcon_->setObjectName(QStringLiteral("arrowIcon"));
    arrowIcon_->setImage(Image::imageNamed(QStringLiteral("arrow_right")));
    bottomLineView_ = new View(QRectF(0, kRowHeight - 0.6, 320, 0.6));
    bottomLineView_->setObjectName(QStringLiteral("bottomLineView"));
    setViewBackgroundColor(bottomLineView_, LuvoPalette::kHairline);
    for (QWidget* v : std::initializer_list<QWidget*>{headIcon_, btnForBadget_, titleLabel_, timeLabel_, contentLabel_,
                                                      arrowIcon_, bottomLineView_})
        addSubview(contentView(), v);
}

RichTextLabel* UserMessageListCell::richContent() const
{
    const QList<QWidget*> views = subviews(contentLabel_);
    return views.isEmpty() ? nullptr : qobject_cast<RichTextLabel*>(views.first());
}

void UserMessageListCell::prepareForReuse()
{
    TableViewCell::prepareForReuse();
    // A picture still on its way belongs to the row this cell showed before.
    WebImage::cancelCurrentImageLoad(headIcon_);
    if (RichTextLabel* rich = richContent())
        removeFromSuperview(rich);
    onLongPress = nullptr;
    onHeadButton = nullptr;
    longPress_->reset();
}

void UserMessageListCell::setContent(const QString& text, const std::optional<QString>& markup, const QRectF& frame)
{
    if (RichTextLabel* old = richContent())
        removeFromSuperview(old);
    setViewFrame(contentLabel_, kContentLabelFrame);
    if (!markup) {
        contentLabel_->setText(text);
        return;
    }
    contentLabel_->setText(QString());
    // A frame reaching above the label would lose its top to the label's edge: the label reaches up
    // as far, so the text stands where the frame puts it, whole.
    QRectF placed = frame;
    if (placed.top() < 0) {
        QRectF label = kContentLabelFrame;
        label.setTop(label.top() + placed.top());
        setViewFrame(contentLabel_, label);
        placed.moveTop(0);
    }
    auto* rich = new RichTextLabel(placed);
    rich->setObjectName(QStringLiteral("richContent"));
    rich->setFont(systemFontOfSize(kRichFontSize));
    rich->setTextColor(LuvoPalette::kDimText);
    rich->setImageProvider(&LuvoMessageTexts::emoticonPicture);
    rich->setComponents(RichTextLabel::extractTextStyle(*markup));
    addSubview(contentLabel_, rich);
}
