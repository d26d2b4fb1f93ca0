#include "Luvo/Common/LuvoNoticeTextViewForm.h"

#include "Luvo/Common/LuvoPalette.h"

#include "platform/uikit/button.h"
#include "platform/uikit/colors.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"

namespace {

constexpr QRectF kTextViewTitleLabelFrame(15, 15, 250, 20);
constexpr QRectF kTextViewPlaceholderLabelFrame(20, 52, 240, 20);
constexpr QRectF kTextViewClearButtonFrame(235, 150, 30, 30);
constexpr QRectF kTextViewCountLabelFrame(15, 155, 200, 20);

constexpr qreal kTitleFontSize = 16;
constexpr qreal kPlaceholderFontSize = 15;
constexpr qreal kCountFontSize = 13;
constexpr QRectF kTextViewFrame(15, 45, 250, 100);
constexpr qreal kTextViewFontSize = 15;

Label* formLabel(const QRectF& frame, qreal fontSize, const QColor& color)
{
    auto* label = new Label(frame);
    label->setFont(systemFontOfSize(fontSize));
    label->setTextColor(color);
    return label;
}

} // namespace

void LuvoNoticeTextViewForm::styleInput(QWidget* input)
{
    ViewLayer* layer = ViewLayer::of(input);
    layer->setBorderWidth(LuvoPalette::kHairlineWidth);
    layer->setBorderColor(LuvoPalette::kHairline);
    layer->setCornerRadius(5);
}

LuvoNoticeTextViewForm::LuvoNoticeTextViewForm(qreal width) : View(QRectF(0, 0, width, 190))
{
    lblTextViewTitle_ = formLabel(kTextViewTitleLabelFrame, kTitleFontSize, LuvoPalette::kDarkText);
    textView_ = new TextView(kTextViewFrame);
    textView_->setObjectName(QStringLiteral("noticeTextView"));
    textView_->setFont(systemFontOfSize(kTextViewFontSize));
    lblTextViewPlaceholder_ =
        formLabel(kTextViewPlaceholderLabelFrame, kPlaceholderFontSize, SystemColor::kPlaceholder);
    lblTextViewPlaceholder_->setNumberOfLines(0);
    lblTextViewPlaceholder_->setLineBreakMode(LineBreakMode::WordWrap);
    setUserInteractionEnabled(lblTextViewPlaceholder_, false);
    btnTextViewClear_ = new Button(kTextViewClearButtonFrame);
    btnTextViewClear_->setObjectName(QStringLiteral("noticeClearButton"));
    btnTextViewClear_->setTitleForState(QStringLiteral("\u2715"));
    btnTextViewClear_->setTitleColorForState(LuvoPalette::kSecondaryText);
    btnTextViewClear_->addTarget(this, [this](Button* b) {
        if (onClear)
            onClear(b);
    });
    setViewHidden(btnTextViewClear_, true);
    lblTextViewCount_ = formLabel(kTextViewCountLabelFrame, kCountFontSize, LuvoPalette::kSecondaryText);
    for (QWidget* v : {static_cast<QWidget*>(lblTextViewTitle_), static_cast<QWidget*>(textView_),
                       static_cast<QWidget*>(lblTextViewPlaceholder_), static_cast<QWidget*>(btnTextViewClear_),
                       static_cast<QWidget*>(lblTextViewCount_)})
        addSubview(this, v);
}

void LuvoNoticeTextViewForm::fill(const LuvoNoticeTextForm& form)
{
    lblTextViewTitle_->setText(form.title);
    textView_->setText(form.text);
    if (!form.text.isNull()) {
        showCount(int(form.text.size()), form.maxLength);
        if (!form.text.isEmpty())
            setViewHidden(btnTextViewClear_, false);
    }
    lblTextViewPlaceholder_->setText(form.placeholder);
    QRectF frame = viewFrame(lblTextViewPlaceholder_);
    frame.setHeight(textSize(form.placeholder, lblTextViewPlaceholder_->font(), {frame.width(), 60},
                             lblTextViewPlaceholder_->lineBreakMode())
                        .height());
    setViewFrame(lblTextViewPlaceholder_, frame);
    styleInput(textView_);
}

void LuvoNoticeTextViewForm::showTyped(int maxLength)
{
    const QString text = textView_->text();
    setViewHidden(lblTextViewPlaceholder_, !text.isEmpty());
    setViewHidden(btnTextViewClear_, !isViewHidden(lblTextViewPlaceholder_));
    showCount(int(text.size()), maxLength);
}

void LuvoNoticeTextViewForm::showCount(int count, int maxLength)
{
    lblTextViewCount_->setText(QStringLiteral("%1/%2").arg(count).arg(maxLength));
}

void LuvoNoticeTextViewForm::clear(int maxLength)
{
    textView_->setText(QString(""));
    setViewHidden(lblTextViewPlaceholder_, false);
    setViewHidden(btnTextViewClear_, true);
    showCount(0, maxLength);
}
