// Draws the first-run guides and the failure view's explanation into the application package: the
// three app guide pages, the hall's three newcomer steps and the room's guide, each saying in words
// what it shows, in the application's language:
//
//   scripts/draw-guide-pictures [output folder, default Luvo/Resources]
//
// Built and run by the script of the same name; plain Qt painting with the WenQuanYi Micro Hei font
// (fonts-wqy-microhei), so the output is the same on every run.
#include "Luvo/Common/LuvoPalette.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using LuvoPalette::kAccent;
const QColor kCoral(255, 140, 120);
const QColor kMint(120, 200, 150);
const QColor kInk(71, 71, 71);
const QColor kGrey(169, 169, 169);

QString outputDir;
int written = 0;

// Paints `draw` on a `w` x `h` point canvas at `scale` and saves it as `name` (PNG data whatever
// the name's ending: the application's image reader goes by content).
void picture(const QString& name, qreal w, qreal h, int scale, const std::function<void(QPainter&)>& draw)
{
    QImage image(int(std::ceil(w * scale)), int(std::ceil(h * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        draw(p);
    }
    const QString path = outputDir + u'/' + name;
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    ++written;
}

QFont font(qreal pixels, bool bold = false)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(int(pixels));
    f.setBold(bold);
    return f;
}

void text(QPainter& p, const QRectF& box, const QString& words, qreal size, const QColor& colour, bool bold = false,
          int flags = Qt::AlignCenter)
{
    p.setFont(font(size, bold));
    p.setPen(colour);
    p.drawText(box, flags | Qt::TextWordWrap, words);
}

// An arrow from `from` to `to` with its head at `to`.
void arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour, qreal width = 3)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(from, to);
    const QLineF back(to, from);
    for (qreal turn : {-28.0, 28.0}) {
        QLineF head = back;
        head.setLength(11);
        head.setAngle(back.angle() + turn);
        p.drawLine(head);
    }
}

// A phone-sized card: rounded frame, a stage and a few chat lines.
void phone(QPainter& p, const QRectF& frame, const QColor& stage)
{
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRoundedRect(frame, 14, 14);
    const QRectF screen = frame.adjusted(8, 20, -8, -20);
    p.setPen(Qt::NoPen);
    p.setBrush(stage);
    p.drawRoundedRect(screen, 4, 4);
}

// The three pages swiped through at the first start; the last one is the button that ends them.
void appGuidePage(int number)
{
    struct Page {
        QColor colour;
        const char* title;
        const char* line;
    };
    static const Page pages[] = {
        {kAccent, "精彩直播 随时看", "大厅里挑一个喜欢的主播\n点开就能看直播、聊天"},
        {kCoral, "送礼物 为主播加油", "玫瑰、跑车、皇冠……\n送出的礼物会在直播间里飞过"},
        {kMint, "抢红包 上麦互动", "直播间里抢红包、抢沙发、排麦\n和主播一起玩"},
    };
    const Page& page = pages[number];
    picture(QStringLiteral("v40_app_guide_inch40_%1.jpg").arg(number), 320, 568, 1, [&](QPainter& p) {
        p.fillRect(QRectF(0, 0, 320, 568), page.colour);
        phone(p, QRectF(95, 70, 130, 230), page.colour.darker(130));
        const QPointF centre(160, 185);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        if (number == 0) {
            QPainterPath play;
            play.addPolygon(
                QPolygonF({centre + QPointF(-14, -20), centre + QPointF(22, 0), centre + QPointF(-14, 20)}));
            p.drawPath(play);
        } else if (number == 1) {
            for (int i = 0; i < 3; ++i) { // rising hearts
                const QPointF c = centre + QPointF(-25 + 25 * i, 20 - 30 * i);
                QPainterPath heart;
                heart.moveTo(c + QPointF(0, 10));
                heart.cubicTo(c + QPointF(-16, -2), c + QPointF(-8, -16), c + QPointF(0, -6));
                heart.cubicTo(c + QPointF(8, -16), c + QPointF(16, -2), c + QPointF(0, 10));
                p.drawPath(heart);
            }
        } else {
            p.setBrush(QColor(230, 60, 60));
            p.drawRoundedRect(QRectF(centre.x() - 22, centre.y() - 30, 44, 60), 6, 6);
            p.setBrush(QColor(255, 210, 80));
            p.drawEllipse(centre + QPointF(0, -8), 9, 9);
        }
        text(p, QRectF(20, 330, 280, 40), QString::fromUtf8(page.title), 26, Qt::white, true);
        text(p, QRectF(20, 378, 280, 60), QString::fromUtf8(page.line), 15, Qt::white);
        if (number == 2) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(100, 456, 120, 44), 22, 22);
            text(p, QRectF(100, 456, 120, 44), QStringLiteral("立即体验"), 17, page.colour.darker(120), true);
        }
    });
}

// A bubble of words with an arrow towards `target` (in the picture's points).
void hint(QPainter& p, const QRectF& bubble, const QString& title, const QString& line, QPointF from, QPointF target)
{
    p.setPen(QPen(Qt::white, 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(bubble, 10, 10);
    text(p, bubble.adjusted(10, 8, -10, -bubble.height() / 2), title, 16, Qt::white, true);
    text(p, bubble.adjusted(10, bubble.height() / 2 - 4, -10, -6), line, 12, QColor(255, 255, 255, 220));
    arrow(p, from, target, Qt::white);
}

// A ring around a tab of the tab bar, whose centre is `centre`.
void tabRing(QPainter& p, QPointF centre)
{
    p.setPen(QPen(QColor(255, 210, 80), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 30, 22);
}

// The hall's newcomer steps over the dark mask: the hall's plates, the discover tab, the me tab.
void newerGuide()
{
    // Step 0 at (0, 20): the hall's list below the bar, a finger's swipe up and down beside the words
    // (nothing over the bar, its title and buttons: the words are about the list, and how to go on
    // stands under them).
    picture(QStringLiteral("v40_newer_guide_0@2x.png"), 240, 176, 2, [](QPainter& p) {
        hint(p, QRectF(38, 60, 200, 80), QStringLiteral("上下滑动 浏览直播大厅"),
             QStringLiteral("点开房间看直播，下拉可以刷新"), QPointF(18, 100), QPointF(18, 62));
        arrow(p, QPointF(18, 100), QPointF(18, 140), Qt::white);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(18, 100), 7, 7);
        text(p, QRectF(38, 150, 200, 20), QStringLiteral("轻点任意处继续"), 11, QColor(255, 255, 255, 170));
    });
    // Step 1, at x 80 on the bottom edge: the discover tab (its centre 40 points in).
    picture(QStringLiteral("v40_newer_guide_1@2x.png"), 220, 150, 2, [](QPainter& p) {
        hint(p, QRectF(10, 0, 200, 80), QStringLiteral("发现"), QStringLiteral("排行榜、比赛和主播动态都在这里"),
             QPointF(40, 82), QPointF(40, 104));
        tabRing(p, QPointF(40, 150 - 24.5));
    });
    // Step 2, at the bottom-right corner: the me tab (its centre 40 points from the right).
    picture(QStringLiteral("v40_newer_guide_2@2x.png"), 220, 150, 2, [](QPainter& p) {
        hint(p, QRectF(10, 0, 200, 80), QStringLiteral("我的"), QStringLiteral("登录注册、充值、查看我的关注"),
             QPointF(180, 82), QPointF(180, 104));
        tabRing(p, QPointF(180, 150 - 24.5));
    });
}

// The room's guide on a first visit: the tabs swipe, a tap on the stage brings the bar.
void roomGuide()
{
    picture(QStringLiteral("v40_room_guide@2x.png"), 280, 200, 2, [](QPainter& p) {
        // A hand's fingertip with the swipe's arrows.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(140, 40), 16, 16);
        arrow(p, QPointF(116, 40), QPointF(70, 40), Qt::white);
        arrow(p, QPointF(164, 40), QPointF(210, 40), Qt::white);
        text(p, QRectF(0, 66, 280, 24), QStringLiteral("左右滑动 切换公聊、私聊、观众和更多"), 15, Qt::white, true);
        // A tap's rings.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 2));
        p.drawEllipse(QPointF(140, 122), 10, 10);
        p.setPen(QPen(QColor(255, 255, 255, 140), 2));
        p.drawEllipse(QPointF(140, 122), 18, 18);
        text(p, QRectF(0, 146, 280, 24), QStringLiteral("轻点画面 显示或收起工具栏"), 15, Qt::white, true);
        text(p, QRectF(0, 176, 280, 20), QStringLiteral("轻点任意处开始"), 12, QColor(255, 255, 255, 180));
    });
}

// The failure view's words under its retry button.
void retryExplanation()
{
    picture(QStringLiteral("loadin_normal_explain@2x.png"), 123, 16, 2,
            [](QPainter& p) { text(p, QRectF(0, 0, 123, 16), QStringLiteral("加载失败，点击重试"), 12, kGrey); });
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    outputDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Luvo/Resources");
    if (!QDir(outputDir).exists()) {
        std::fprintf(stderr, "no folder %s\n", qPrintable(outputDir));
        return 1;
    }
    for (int page = 0; page < 3; ++page)
        appGuidePage(page);
    newerGuide();
    roomGuide();
    retryExplanation();
    std::printf("%d pictures in %s\n", written, qPrintable(outputDir));
    return 0;
}
