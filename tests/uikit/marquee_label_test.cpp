// The scrolling label on the virtual clock: a text that fits stands still; a longer one rests for
// the pause, moves at a steady pace for the scroll's duration until its copy stands where it began,
// and starts over; a new text starts at rest; the ends fade only where text runs past them.
#include "platform/uikit/marquee_label.h"
#include "tests/uikit/uikit_fixture.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

namespace {

class MarqueeLabelTest : public UIKitTest {
protected:
    MarqueeLabel* make(const QString& text)
    {
        auto* label = new MarqueeLabel(QRectF(20, 100, 250, 15));
        label->setTextColor(Qt::black);
        QFont font = label->font();
        font.setPixelSize(11);
        label->setFont(font);
        label->setFadeLength(10);
        label->setAnimationDelay(5'000);
        label->setScrollDuration(10'000);
        label->setText(text);
        addSubview(window, label);
        return label;
    }
    // The label as drawn, and the alpha of one of its columns, summed down the column.
    static int columnAlpha(const QImage& image, int x)
    {
        int sum = 0;
        for (int y = 0; y < image.height(); ++y)
            sum += qAlpha(image.pixel(x, y));
        return sum;
    }
    static QImage drawn(MarqueeLabel* label)
    {
        QImage image(viewFrame(label).size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    static const QString kLong;
};

const QString MarqueeLabelTest::kLong =
    QStringLiteral("MMMM Tonight at eight the host sings the whole album through, stay for the lucky draw MMMM");

TEST_F(MarqueeLabelTest, ATextThatFitsStandsStill)
{
    MarqueeLabel* label = make(QStringLiteral("Tonight at 8"));
    EXPECT_FALSE(label->isScrolling());
    for (int i = 0; i < 4; ++i) {
        Clock::advance(4'000);
        EXPECT_EQ(label->scrollOffset(), 0);
    }
}

TEST_F(MarqueeLabelTest, ALongTextRestsThenScrollsAtASteadyPaceAndStartsOver)
{
    MarqueeLabel* label = make(kLong);
    ASSERT_TRUE(label->isScrolling());
    const qreal distance = QFontMetricsF(label->font()).horizontalAdvance(kLong) + MarqueeLabel::kGap;
    const struct {
        qint64 at; // ms since the text was set
        qreal fraction;
    } rows[] = {{0, 0},           {4'999, 0},  {5'000, 0},  {7'500, 0.25}, {10'000, 0.5},
                {14'999, 0.9999}, {15'000, 0}, {19'999, 0}, {25'000, 0.5}};
    qint64 now = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at);
        Clock::advance(row.at - now);
        now = row.at;
        EXPECT_NEAR(label->scrollOffset(), distance * row.fraction, 0.01);
    }
    // A new text starts at rest.
    label->setText(kLong + QStringLiteral("!"));
    EXPECT_EQ(label->scrollOffset(), 0);
    Clock::advance(4'999);
    EXPECT_EQ(label->scrollOffset(), 0);
}

TEST_F(MarqueeLabelTest, TheEndsFadeWhereTextRunsPastThem)
{
    MarqueeLabel* label = make(kLong);
    // The alpha of the ten columns at either end, drawn with the fade and without it.
    struct Ends {
        int left = 0;
        int right = 0;
    };
    const auto ends = [&](qreal fade) {
        label->setFadeLength(fade);
        const QImage image = drawn(label);
        Ends sums;
        for (int x = 0; x < 10; ++x) {
            sums.left += columnAlpha(image, x);
            sums.right += columnAlpha(image, image.width() - 1 - x);
        }
        return sums;
    };
    const Ends restingPlain = ends(0);
    const Ends resting = ends(10);
    ASSERT_GT(restingPlain.left, 0);
    ASSERT_GT(restingPlain.right, 0);
    EXPECT_EQ(resting.left, restingPlain.left) << "at rest the start of the text shows whole";
    EXPECT_LT(resting.right, restingPlain.right * 0.7) << "the text runs past the right end";

    Clock::advance(10'000); // half way through the scroll
    const Ends movingPlain = ends(0);
    const Ends moving = ends(10);
    ASSERT_GT(movingPlain.left, 0);
    EXPECT_LT(moving.left, movingPlain.left * 0.7) << "moving away, the left end fades";
}

} // namespace
