#include "Luvo/GroupChat/JyVoiceChatCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/GroupChat/JyVoiceRecord.h"

namespace {

constexpr qreal kDurationFontSize = 13;
constexpr QRectF kSpinnerFrame(0, 0, 20, 20);
constexpr QRectF kDurationFrame(12, 10, 60, 20);
constexpr QRectF kWaveFrame(22, 10, 20, 20);
constexpr QRectF kSendingIndicatorFrame(19, 14, 20, 20);
constexpr QRectF kUnreadFrame(0, 0, 8, 8);
const QColor kUnreadBackground(240, 80, 70);

} // namespace

JyVoiceChatCell::JyVoiceChatCell(const QString& identifier, bool mine) : JyChatCell(identifier), mine_(mine)
{}

QString JyVoiceChatCell::durationText(double duration)
{
    const int seconds = int(duration);
    if (seconds >= 60)
        return QString::asprintf("%2d'%02d", seconds / 60, seconds % 60) + u'"';
    return QString::number(seconds) + u'"';
}

void JyVoiceChatCell::cellDidLoad()
{
    JyChatCell::cellDidLoad();
    area_ = new View(QRectF(), contentView());
    area_->setObjectName(QStringLiteral("bubbleArea"));
    bubble_ = new Button(QRectF(), area_);
    bubble_->setObjectName(QStringLiteral("bubbleButton"));
    bubble_->setBackgroundImageForState(
        chatBubble(mine_ ? QStringLiteral("ChattingMyTextBG") : QStringLiteral("ChattingSomeBodyTextBG")));
    bubble_->addTarget(this, [this](Button*) { sendPlay(); });
    duration_ = new Label(QRectF(), bubble_);
    duration_->setObjectName(QStringLiteral("durationLabel"));
    duration_->setFont(systemFontOfSize(kDurationFontSize));
    duration_->setTextColor(mine_ ? LuvoPalette::kAccent : LuvoPalette::kBodyText);
    duration_->setTextAlignment(mine_ ? Qt::AlignLeft : Qt::AlignRight);
    duration_->setAttribute(Qt::WA_TransparentForMouseEvents);
    wave_ = new ImageView(QRectF(), bubble_);
    wave_->setObjectName(QStringLiteral("waveView"));
    wave_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString wave = mine_ ? QStringLiteral("wave_colorful_%1") : QStringLiteral("wave_black_%1");
    wave_->setImage(Image::imageNamed(wave.arg(3)));
    wave_->setAnimationImages(
        {Image::imageNamed(wave.arg(1)), Image::imageNamed(wave.arg(2)), Image::imageNamed(wave.arg(3))});
    wave_->setAnimationDuration(1000);
    spinner_ = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, area_);
    spinner_->setObjectName(QStringLiteral("spinner"));
    setViewFrame(spinner_, kSpinnerFrame);
    makePortrait(mine_ ? QRectF(275, 5, kPortraitSide, kPortraitSide) : QRectF(3, 5, kPortraitSide, kPortraitSide));
}

void JyVoiceChatCell::setInfoAndDefaultIcons(const JyChatRecordPtr& record, const std::vector<ImagePtr>& icons)
{
    record_ = record;
    const auto* voice = dynamic_cast<const JyVoiceRecord*>(record.get());
    if (!voice)
        return;
    const QSizeF size = voice->contentSize();
    setViewFrame(area_, QRectF(mine_ ? 320 - size.width() : 0, 0, size.width(), size.height()));
    const qreal top = mine_ ? 4 : 20;
    const QRectF bubble(45, top, size.width() - 95, 40);
    setViewFrame(bubble_, bubble);
    duration_->setText(durationText(voice->duration));
    if (mine_) {
        setViewFrame(duration_, kDurationFrame);
        setViewFrame(wave_, QRectF(bubble.width() - 42, 10, 20, 20));
        setViewFrame(spinner_, QRectF(bubble.x() - 24, top + 10, 20, 20));
        WebImage::setImageWithURL(portrait_, me_.portrait, defaultIconOf(icons, me_.gender));
    } else {
        setViewFrame(duration_, QRectF(bubble.width() - 72, 10, 60, 20));
        setViewFrame(wave_, kWaveFrame);
        setViewFrame(spinner_, QRectF(bubble.right() + 4, top + 10, 20, 20));
        if (const auto* sender = dynamic_cast<const JySenderDetails*>(record.get()))
            WebImage::setImageWithURL(portrait_, sender->strHeadIcon(), defaultIconOf(icons, sender->gender()));
    }
}

void JyVoiceChatCell::showPlayState(int voiceStatus)
{
    bubble_->setEnabled(voiceStatus != JyVoiceFetching);
    if (voiceStatus == JyVoiceFetching) {
        setViewHidden(spinner_, false);
        spinner_->startAnimating();
    } else {
        spinner_->stopAnimating();
        setViewHidden(spinner_, true);
    }
    setViewHidden(wave_, voiceStatus == JyVoiceFetching);
    if (voiceStatus == JyVoicePlaying)
        wave_->startAnimating();
    else
        wave_->stopAnimating();
}

void JyMyVoiceChatCell::cellDidLoad()
{
    me_ = JyCurrentUserLook::read();
    JyVoiceChatCell::cellDidLoad();
    retry_ = makeRetryButton({19, 12}, area_);
    indicator_ = makeSendingIndicator({19, 14}, area_);
}

void JyMyVoiceChatCell::willDisplay()
{
    JyChatCell::willDisplay();
    const auto voice = std::dynamic_pointer_cast<JyVoiceRecord>(record());
    if (!voice)
        return;
    const int status = voice->eStatus();
    if (status == JyChatStatusUploading || status == JyChatStatusWaiting || status == JyChatStatusFailed) {
        bubble_->setEnabled(false);
        spinner_->stopAnimating();
        setViewHidden(spinner_, true);
        wave_->stopAnimating();
        setViewHidden(retry_, status != JyChatStatusFailed);
        if (status == JyChatStatusFailed)
            stopSendingSlide(indicator_);
        else
            startSendingSlide(indicator_, kSendingIndicatorFrame);
        return;
    }
    setViewHidden(retry_, true);
    stopSendingSlide(indicator_);
    showPlayState(voice->eVoiceStatus);
}

void JyMyVoiceChatCell::didEndDisplay()
{
    JyChatCell::didEndDisplay();
    stopSendingSlide(indicator_);
}

void JySomeoneVoiceChatCell::cellDidLoad()
{
    JyVoiceChatCell::cellDidLoad();
    nameLabel_ = makeNameLabel();
    unread_ = new View(kUnreadFrame, area_);
    unread_->setObjectName(QStringLiteral("unreadMark"));
    ViewLayer::of(unread_)->setBackgroundColor(kUnreadBackground);
    ViewLayer::of(unread_)->setCornerRadius(4);
}

void JySomeoneVoiceChatCell::setInfoAndDefaultIcons(const JyChatRecordPtr& record, const std::vector<ImagePtr>& icons)
{
    JyVoiceChatCell::setInfoAndDefaultIcons(record, icons);
    auto* voice = dynamic_cast<JySomeoneVoiceRecord*>(record.get());
    if (!voice)
        return;
    nameLabel_->setText(voice->strNickname());
    if (voice->eVoiceStatus == JyVoicePlaying)
        voice->setVoicePlayed();
    setViewFrame(unread_, QRectF(viewFrame(bubble_).right() + 6, 22, 8, 8));
    setViewHidden(unread_, voice->isVoicePlayed());
}

void JySomeoneVoiceChatCell::willDisplay()
{
    JyChatCell::willDisplay();
    if (const auto voice = std::dynamic_pointer_cast<JyVoiceRecord>(record()))
        showPlayState(voice->eVoiceStatus);
}

void JySomeoneVoiceChatCell::didEndDisplay()
{
    JyChatCell::didEndDisplay();
    spinner_->stopAnimating();
}
