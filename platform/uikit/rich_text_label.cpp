#include "platform/uikit/rich_text_label.h"

#include "platform/uikit/label.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <cmath>
#include <optional>

namespace {

// The img tags the label draws; the picture is drawn at the size written, so both are bounded.
constexpr qreal kMaxImageSide = 256;

std::optional<RichTextComponent> parseImageTag(const QString& tag)
{
    static const QRegularExpression imgTag(QStringLiteral("^<img\\s+(.*?)\\s*/?>$"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression attribute(
        QStringLiteral("([A-Za-z]+)\\s*=\\s*(?:'([^']*)'|\"([^\"]*)\"|([^\\s'\"/>]+))"));
    const QRegularExpressionMatch match = imgTag.match(tag);
    if (!match.hasMatch())
        return std::nullopt;
    RichTextComponent image;
    image.kind = RichTextComponent::Kind::Image;
    image.text = tag;
    qreal width = 0;
    qreal height = 0;
    auto it = attribute.globalMatch(match.captured(1));
    while (it.hasNext()) {
        const QRegularExpressionMatch a = it.next();
        QString value = a.captured(2);
        if (value.isNull())
            value = a.captured(3);
        if (value.isNull())
            value = a.captured(4);
        const QString name = a.captured(1).toLower();
        if (name == QLatin1String("src"))
            image.src = value;
        else if (name == QLatin1String("width"))
            width = value.toDouble();
        else if (name == QLatin1String("height"))
            height = value.toDouble();
    }
    if (image.src.isEmpty() || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return std::nullopt;
    image.size = QSizeF(width, height);
    return image;
}

void appendText(RichTextComponents& out, const QString& text)
{
    if (text.isEmpty())
        return;
    if (!out.empty() && out.back().kind == RichTextComponent::Kind::Text)
        out.back().text += text;
    else
        out.push_back({RichTextComponent::Kind::Text, text, {}, {}});
}

} // namespace

RichTextLabel::RichTextLabel(const QRectF& frame, QWidget* parent)
    : View(frame, parent), font_(systemFontOfSize(14)), document_(std::make_unique<QTextDocument>())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

RichTextLabel::~RichTextLabel() = default;

RichTextComponents RichTextLabel::extractTextStyle(const QString& markup)
{
    RichTextComponents out;
    QString run;
    qsizetype i = 0;
    while (i < markup.size()) {
        if (markup.mid(i, 4) == QLatin1String("&lt;")) {
            run += u'<';
            i += 4;
        } else if (markup.mid(i, 4) == QLatin1String("&gt;")) {
            run += u'>';
            i += 4;
        } else if (markup.mid(i, 5) == QLatin1String("&amp;")) {
            run += u'&';
            i += 5;
        } else if (markup.at(i) == u'<') {
            const qsizetype end = markup.indexOf(u'>', i);
            if (end < 0) {
                run += markup.mid(i);
                break;
            }
            const QString tag = markup.mid(i, end - i + 1);
            if (std::optional<RichTextComponent> image = parseImageTag(tag)) {
                appendText(out, run);
                run.clear();
                out.push_back(std::move(*image));
            } else {
                run += tag;
            }
            i = end + 1;
        } else {
            run += markup.at(i);
            ++i;
        }
    }
    appendText(out, run);
    return out;
}

void RichTextLabel::setComponents(RichTextComponents components)
{
    components_ = std::move(components);
    relayout();
}

QString RichTextLabel::plainText() const
{
    return document_->toPlainText();
}

QStringList RichTextLabel::drawnImages() const
{
    return drawnImages_;
}

void RichTextLabel::setFont(const QFont& font)
{
    font_ = font;
    relayout();
}

void RichTextLabel::setTextColor(const QColor& color)
{
    textColor_ = color;
    relayout();
}

void RichTextLabel::setImageProvider(ImageProvider provider)
{
    imageProvider_ = std::move(provider);
    relayout();
}

void RichTextLabel::relayout()
{
    document_ = std::make_unique<QTextDocument>();
    document_->setDocumentMargin(0);
    document_->setDefaultFont(font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document_->setDefaultTextOption(option);
    drawnImages_.clear();
    QTextCursor cursor(document_.get());
    QTextCharFormat textFormat;
    textFormat.setForeground(textColor_);
    textFormat.setFont(font_);
    int imageNumber = 0;
    for (const RichTextComponent& part : components_) {
        ImagePtr picture;
        if (part.kind == RichTextComponent::Kind::Image && imageProvider_)
            picture = imageProvider_(part.src);
        if (!picture) {
            // Plain text only: nothing in a run is read as markup.
            cursor.insertText(part.text, textFormat);
            continue;
        }
        const QString name = QStringLiteral("rich-image-%1").arg(imageNumber++);
        document_->addResource(QTextDocument::ImageResource, QUrl(name), picture->uprightBitmap());
        QTextImageFormat imageFormat;
        imageFormat.setName(name);
        imageFormat.setWidth(part.size.width());
        imageFormat.setHeight(part.size.height());
        imageFormat.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        cursor.insertImage(imageFormat);
        drawnImages_ << part.src;
    }
    document_->setTextWidth(std::max<qreal>(1, width()));
    update();
}

QSizeF RichTextLabel::optimumSize() const
{
    document_->setTextWidth(std::max<qreal>(1, width()));
    return QSizeF(std::ceil(std::min<qreal>(document_->idealWidth(), width())), std::ceil(document_->size().height()));
}

void RichTextLabel::resizeEvent(QResizeEvent* event)
{
    View::resizeEvent(event);
    document_->setTextWidth(std::max<qreal>(1, width()));
}

void RichTextLabel::drawRect(QPainter& painter, const QRectF& rect)
{
    painter.save();
    document_->drawContents(&painter, rect);
    painter.restore();
}
