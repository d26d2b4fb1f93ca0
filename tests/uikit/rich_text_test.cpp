// The rich-text label (escapes, inline pictures only from its provider, any other tag as text,
// the optimum size), the GIF view's folder rule, and the edit menu with the pasteboard.
#include "platform/uikit/edit_menu.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/rich_text_label.h"
#include "platform/uikit/touch.h"
#include "tests/uikit/uikit_fixture.h"

#include <QDir>
#include <QFile>

namespace {

using Kind = RichTextComponent::Kind;

class RichTextTest : public UIKitTest {
protected:
    // Knows one source name and answers null for any other, upon which the label shows the tag as
    // text. The picture is 8 x 8 while the markup asks for 20 x 20, so the size that counts for
    // the layout is the one in the tag.
    static ImagePtr square(const QString& src)
    {
        if (src != "smile.gif")
            return nullptr;
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return Image::create(image);
    }
};

TEST_F(RichTextTest, MarkupBecomesTextAndPictures)
{
    // U+FFFC, the object replacement character, holds a picture's place in the plain text.
    const QString obj(QChar(0xFFFC));
    // Escapes are decoded once: &amp;lt; must come out as &lt;, and a second pass would turn it
    // into a bare bracket. An image tag stays literal text when its source is refused, its size is
    // missing, its width is 2000 or it never closes.
    const struct {
        const char* markup;
        QString shown;
        QStringList pictures;
    } rows[] = {
        {"a&lt;b&gt;c", "a<b>c", {}},
        // Text escaped for markup ("&" first) reads back as it was written, once.
        {"x & y &amp; &amp;lt;", "x & y & &lt;", {}},
        {"hi<img src='smile.gif' width=20 height=20/>!", "hi" + obj + "!", {"smile.gif"}},
        {"<img src=\"smile.gif\" width=\"20\" height=\"20\"><IMG SRC=smile.gif WIDTH=20 HEIGHT=20/>",
         obj + obj,
         {"smile.gif", "smile.gif"}},
        {"<img src='other.gif' width=20 height=20/>", "<img src='other.gif' width=20 height=20/>", {}},
        {"<img src='smile.gif'/>", "<img src='smile.gif'/>", {}},
        {"<img src='smile.gif' width=2000 height=20/>", "<img src='smile.gif' width=2000 height=20/>", {}},
        {"<b>bold</b><script>x</script>", "<b>bold</b><script>x</script>", {}},
        {"open <img src='smile.gif'", "open <img src='smile.gif'", {}},
    };
    // One label takes the rows in turn, so setComponents has to replace the previous text and
    // pictures, not add to them.
    RichTextLabel label(QRectF(0, 0, 204, 1000));
    label.setImageProvider(&RichTextTest::square);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.markup);
        label.setComponents(RichTextLabel::extractTextStyle(QString::fromUtf8(row.markup)));
        EXPECT_EQ(label.plainText(), row.shown);
        EXPECT_EQ(label.drawnImages(), row.pictures);
    }
    // Parsing is static and knows no provider: it yields text, image, text, and whether the
    // picture can be drawn is settled later by the label.
    const RichTextComponents parts = RichTextLabel::extractTextStyle("a<img src='smile.gif' width=20 height=16/>b");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].kind, Kind::Image);
    EXPECT_EQ(parts[1].src, "smile.gif");
    EXPECT_EQ(parts[1].size, QSizeF(20, 16));
    // Without a provider no picture is drawn.
    RichTextLabel bare(QRectF(0, 0, 204, 1000));
    bare.setComponents(parts);
    EXPECT_TRUE(bare.drawnImages().isEmpty());
}

TEST_F(RichTextTest, OptimumSizeFitsTheTextAtTheLabelsWidth)
{
    RichTextLabel label(QRectF(0, 0, 204, 1000));
    label.setImageProvider(&RichTextTest::square);
    label.setComponents(RichTextLabel::extractTextStyle("ok"));
    const QSizeF line = label.optimumSize();
    EXPECT_GT(line.width(), 0);
    // Far below the label's 204 points, so the size follows the text and not the frame.
    EXPECT_LT(line.width(), 40);
    label.setComponents(RichTextLabel::extractTextStyle("ok<img src='smile.gif' width=20 height=20/>"));
    EXPECT_GE(label.optimumSize().width(), line.width() + 19); // widths are rounded up
    EXPECT_GE(label.optimumSize().height(), 20);
    // Forty characters without a space, so lines have to break between characters. A full line
    // leaves less than one character unused, here under 15 points.
    label.setComponents(RichTextLabel::extractTextStyle(QString(40, u'字')));
    const QSizeF wrapped = label.optimumSize();
    // The widest line: as many whole characters as fit in 204 points.
    EXPECT_LE(wrapped.width(), 204);
    EXPECT_GT(wrapped.width(), 204 - 15);
    EXPECT_GE(wrapped.height(), 2 * line.height());
}

TEST_F(RichTextTest, GifFilesOnlyFromInsideTheirFolder)
{
    // The same bytes go into both files, so a refusal below comes from the path and not from the
    // content.
    const QByteArray gif =
        QByteArray::fromHex("47494638396102000200f10000ff00000000ff00000000000021ff0b4e45545343415045322e300301000000"
                            "21f90400140000002c0000000002000200000204044110050021f904001e0000002c00000000020002000002"
                            "040cc33005003b");
    const QString root = sandboxPath();
    ASSERT_TRUE(QDir(root).mkpath("packs/7"));
    ASSERT_TRUE(QDir(root).mkpath("elsewhere"));
    for (const QString& path : {root + "/packs/7/a.gif", root + "/elsewhere/b.gif"}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(gif);
    }
    // Two links that sit inside the folder but lead out of it, one to a file and one to a
    // directory. Comparing the text of the paths alone would let both through.
    ASSERT_TRUE(QFile::link(root + "/elsewhere/b.gif", root + "/packs/7/link.gif"));
    ASSERT_TRUE(QFile::link(root + "/elsewhere", root + "/packs/dir"));
    ImageView view(QRectF(0, 0, 10, 10));
    EXPECT_FALSE(view.setGifFile(root + "/packs/7/a.gif")) << "no folder, no file";
    view.setGifFolder(root + "/packs");
    // A path has to resolve to an existing file below the folder. packs/7/../../elsewhere/b.gif
    // starts with the folder's path but ends up in elsewhere, and the folder itself is not a file
    // to show.
    const struct {
        QString path;
        bool shown;
    } rows[] = {
        {root + "/packs/7/a.gif", true},
        {root + "/elsewhere/b.gif", false},
        {root + "/packs/7/../../elsewhere/b.gif", false},
        {root + "/packs/7/link.gif", false},
        {root + "/packs/dir/b.gif", false},
        {root + "/packs", false},
        {root + "/packs/7/none.gif", false},
        {"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        // Without this, the picture from an accepted row could still make isGif() true in a row
        // that is refused.
        view.clearGif();
        EXPECT_EQ(view.setGifFile(row.path), row.shown);
        EXPECT_EQ(view.isGif(), row.shown);
    }
}

// A responder that can do one thing. The action's name goes into the pasteboard text, so the test
// sees both that it ran and which name it was given.
class Copier : public QObject, public EditMenuResponder {
public:
    bool canPerformAction(const QString& action) const override { return action == "copy"; }
    void performAction(const QString& action) override { Pasteboard::setString("copied by " + action); }
};

TEST_F(RichTextTest, TheEditMenuOffersWhatItsResponderCanDo)
{
    auto* bubble = new View(QRectF(40, 200, 120, 40), window->rootView());
    // In Qt a child created under a parent that is already on screen stays hidden until it is
    // shown.
    bubble->show();
    Copier copier;
    int hidden = 0;
    QObject observer;
    // Counts how often the menu goes away: one tap on an item must run the action, close the menu
    // and post this once.
    NotificationCenter::defaultCenter().addObserver(&observer, kMenuControllerDidHideMenuNotification,
                                                    [&](const Notification&) { ++hidden; });
    EditMenu::shared()->setTargetRectInView(QRectF(0, 0, 120, 40), bubble, &copier);
    EditMenu::shared()->setMenuVisible(true);
    ASSERT_TRUE(EditMenu::shared()->isMenuVisible());
    EXPECT_EQ(EditMenu::shared()->items(), QStringList{"copy"});
    // Above the bubble.
    EXPECT_LT(EditMenu::shared()->menuView()->geometry().bottom(), 200);
    // The view of an item is found by its object name, editMenu_ followed by the action.
    Touch::tap(EditMenu::shared()->menuView()->findChild<QWidget*>("editMenu_copy"));
    EXPECT_FALSE(EditMenu::shared()->isMenuVisible());
    EXPECT_EQ(Pasteboard::string(), "copied by copy");
    EXPECT_EQ(hidden, 1);
    EditMenu::shared()->chooseItem("copy"); // gone: nothing
    EXPECT_EQ(hidden, 1);
}

} // namespace
