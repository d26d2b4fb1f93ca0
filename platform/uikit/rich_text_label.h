// A label for chat and news texts: plain text with inline pictures written as
// <img src='name' width=20 height=20/>, "&lt;" and "&gt;" standing for the angle brackets and
// "&amp;" for the ampersand (so a text escaped "&" first reads back as it was). Only a
// picture its image provider knows is drawn; any other tag, and an img tag whose picture is
// unknown, stays as text. Text never becomes markup: everything but those escapes and img tags is
// drawn as it is.
//
//   auto* label = new RichTextLabel(QRectF(0, 0, 204, 1000), bubble);
//   label->setImageProvider(emoticonPicture);
//   label->setComponents(RichTextLabel::extractTextStyle(markup));
//   label->setFrameSize(label->optimumSize());
#pragma once

#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

#include <QFont>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTextDocument;

struct RichTextComponent {
    enum class Kind { Text, Image };
    Kind kind = Kind::Text;
    QString text; // the text; for a picture, its tag as written (drawn when the picture is unknown)
    QString src;
    QSizeF size;
};
using RichTextComponents = std::vector<RichTextComponent>;

class RichTextLabel : public View {
    Q_OBJECT
public:
    using ImageProvider = std::function<ImagePtr(const QString& src)>;

    explicit RichTextLabel(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~RichTextLabel() override;

    // The markup as text runs and pictures.
    static RichTextComponents extractTextStyle(const QString& markup);

    const RichTextComponents& components() const { return components_; }
    void setComponents(RichTextComponents components);
    // The text as drawn, a picture as U+FFFC.
    QString plainText() const;
    // The pictures drawn, by src, in order.
    QStringList drawnImages() const;

    QFont font() const { return font_; }
    void setFont(const QFont& font);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    // Which pictures are drawn; none by default.
    void setImageProvider(ImageProvider provider);

    // The smallest size that shows the whole text at the label's width.
    QSizeF optimumSize() const;

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    RichTextComponents components_;
    QFont font_;
    QColor textColor_ = Qt::black;
    ImageProvider imageProvider_;
    std::unique_ptr<QTextDocument> document_;
    QStringList drawnImages_;
};
