#include "Luvo/Setting/LuvoGroupDynamicView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/Setting/LuvoMessageTexts.h"
#include "platform/string_table.h"
#include "platform/uikit/image.h"
#include "platform/uikit/long_press_gesture.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRectF kHeadsImageViewFrame(10, 12, 50, 50);
constexpr QRectF kNameLabelFrame(70, 10, 200, 18);
constexpr qreal kNameLabelFontSize = 15;
constexpr qreal kContentLabelFontSize = 14;
constexpr QRectF kTimeLabelFrame(210, 8, 100, 21);
constexpr qreal kTimeLabelFontSize = 13;
constexpr QRectF kLineFrame(10, 10, 300, 0.6);
constexpr qreal kIgnoreButtonTitleFontSize = 13;
constexpr QRectF kSecondLineFrame(257, 19, 0.6, 15);
constexpr qreal kAgreeButtonTitleFontSize = 13;

const QRectF kIgnoreFrame(210, 13, 46, 28);
const QRectF kAgreeFrame(260, 13, 46, 28);

int contentHeight(const QString& text)
{
    const qreal height =
        textSize(text, systemFontOfSize(kContentLabelFontSize), QSizeF(240, 1000), LineBreakMode::WordWrap).height();
    return std::max(34, int(std::ceil(height)));
}

} // namespace

QString LuvoGroupDynamicView::contentText(const LuvoApplicationRow& info)
{
    QString text = luvo_tools_detail::localizedFormat("Apply Join %@:%@", {info.obj->groupName, info.obj->desc});
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text.trimmed();
}

int LuvoGroupDynamicView::calculateViewHeight(const LuvoApplicationRow& info)
{
    return contentHeight(contentText(info)) + 75;
}

LuvoGroupDynamicView::LuvoGroupDynamicView(const QRectF& frame, const LuvoApplicationRow& info, int index,
                                           bool withLongPress)
    : View(frame)
{
    // A held card offers to delete its message; the release after it is no tap.
    if (withLongPress)
        new LongPressGestureRecognizer(this, [this] { showDeleteMessage(); });
    setObjectName(QStringLiteral("applicationCard%1").arg(index));
    setViewTag(this, index);
    setViewBackgroundColor(this, Qt::white);
    ViewLayer::of(this)->setBorderWidth(0.6);
    ViewLayer::of(this)->setBorderColor(LuvoPalette::kHairline);

    headsImageView_ = new ImageView(kHeadsImageViewFrame);
    ViewLayer::of(headsImageView_)->setCornerRadius(25);
    ViewLayer::of(headsImageView_)->setMasksToBounds(true);
    nameLabel_ = new Label(kNameLabelFrame);
    nameLabel_->setObjectName(QStringLiteral("nameLabel"));
    nameLabel_->setTextColor(LuvoPalette::kDarkText);
    nameLabel_->setFont(systemFontOfSize(kNameLabelFontSize));
    const int textHeight = contentHeight(contentText(info));
    contentLabel_ = new Label(QRectF(70, 30, 240, textHeight));
    contentLabel_->setObjectName(QStringLiteral("contentLabel"));
    contentLabel_->setFont(systemFontOfSize(kContentLabelFontSize));
    contentLabel_->setNumberOfLines(0);
    contentLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    timeLabel_ = new Label(kTimeLabelFrame);
    timeLabel_->setFont(systemFontOfSize(kTimeLabelFontSize));
    timeLabel_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* bar = new View(QRectF(0, viewFrame(contentLabel_).bottom(), frame.width(), 45));
    auto* line = new View(kLineFrame);
    setViewBackgroundColor(line, LuvoPalette::kHairline);
    ignoreButton_ = new Button(kIgnoreFrame);
    ignoreButton_->setObjectName(QStringLiteral("ignoreButton"));
    ignoreButton_->setTitleFont(systemFontOfSize(kIgnoreButtonTitleFontSize));
    ignoreButton_->setTitleColorForState(LuvoPalette::kSecondaryText);
    ignoreButton_->addTarget(this, [this](Button*) {
        if (LuvoGroupDynamicViewDelegate* d = delegate_.get())
            callOptional(d, [this](LuvoGroupDynamicViewDelegate& p) { p.ignoreButtonClicked(this); });
    });
    line2View_ = new View(kSecondLineFrame);
    setViewBackgroundColor(line2View_, LuvoPalette::kHairline);
    agreeButton_ = new Button(kAgreeFrame);
    agreeButton_->setObjectName(QStringLiteral("agreeButton"));
    agreeButton_->setTitleFont(systemFontOfSize(kAgreeButtonTitleFontSize));
    agreeButton_->addTarget(this, [this](Button*) {
        if (LuvoGroupDynamicViewDelegate* d = delegate_.get())
            callOptional(d, [this](LuvoGroupDynamicViewDelegate& p) { p.agreeButtonClicked(this); });
    });
    for (QWidget* v : std::initializer_list<QWidget*>{line, ignoreButton_, line2View_, agreeButton_})
        addSubview(bar, v);
    for (QWidget* v : std::initializer_list<QWidget*>{headsImageView_, nameLabel_, contentLabel_, timeLabel_, bar})
        addSubview(this, v);
    setViewFrame(this, QRectF(frame.x(), frame.y(), frame.width(), viewFrame(bar).bottom()));
    updateView(info);
}

void LuvoGroupDynamicView::updateView(const LuvoApplicationRow& info)
{
    WebImage::setImageWithURL(headsImageView_, info.pp_128, Image::imageNamed(QStringLiteral("right_head_bg")));
    timeLabel_->setText(LuvoMessageTexts::timeText(info.obj->date, true));
    nameLabel_->setText(info.obj->nickName);
    contentLabel_->setText(contentText(info));
    setViewHidden(ignoreButton_, false);
    setViewHidden(agreeButton_, false);
    setViewHidden(line2View_, false);
    setViewFrame(ignoreButton_, kIgnoreFrame);
    agreeButton_->setTitleColorForState(LuvoPalette::kAccent);
    if (info.obj->state == 0) {
        ignoreButton_->setTitleForState(localizedString(QStringLiteral("Ignore")));
        agreeButton_->setTitleForState(localizedString(QStringLiteral("Agree")));
        ignoreButton_->setEnabled(true);
        agreeButton_->setEnabled(true);
    } else if (info.obj->state == LuvoGroupDynamicDataSource::kStateIgnored) {
        ignoreButton_->setTitleForState(localizedString(QStringLiteral("Ignored")));
        setViewFrame(ignoreButton_, kAgreeFrame);
        ignoreButton_->setEnabled(false);
        setViewHidden(agreeButton_, true);
        setViewHidden(line2View_, true);
    } else {
        agreeButton_->setTitleForState(localizedString(QStringLiteral("Agreed")));
        agreeButton_->setTitleColorForState(LuvoPalette::kSecondaryText);
        agreeButton_->setEnabled(false);
        setViewHidden(ignoreButton_, true);
        setViewHidden(line2View_, true);
    }
}

void LuvoGroupDynamicView::showDeleteMessage()
{
    if (LuvoGroupDynamicViewDelegate* d = delegate_.get())
        callOptional(d, [this](LuvoGroupDynamicViewDelegate& p) { p.longPressGestureWithDeleteMessage(this); });
}

void LuvoGroupDynamicView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void LuvoGroupDynamicView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (rect().contains(event->position().toPoint()) && onTap)
        onTap();
}
