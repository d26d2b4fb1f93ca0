// Draws the room's own pictures into the application package, at 1x and @2x: the feature box's
// entry icons, the public chat's red packet and the chat bar's speech button.
//
//   scripts/draw-room-pictures [output folder, default Luvo/Resources]
//
// Built and run by the script of the same name; plain Qt painting, so the output is the same on
// every run.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

QString outputDir;
int written = 0;

// Paints `draw` on a canvas of `w` x `h` points at 1x and 2x; the painter works in points.
void picture(const QString& name, qreal w, qreal h, const std::function<void(QPainter&)>& draw)
{
    for (int scale : {1, 2}) {
        QImage image(int(std::ceil(w * scale)), int(std::ceil(h * scale)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            draw(p);
        }
        const QString file = outputDir + '/' + name + (scale == 2 ? "@2x" : "") + ".png";
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            std::exit(1);
        }
        ++written;
    }
}

// The feature box's icons: a white symbol on a coloured disc, 52 points square (the square the
// panel's insets leave in its 80 x 90 cells).
constexpr qreal kIcon = 52;

void disc(QPainter& p, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(4, 4, kIcon - 8, kIcon - 8));
}

QPen whitePen(qreal width)
{
    return QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void microphone(QPainter& p, const QPointF& c, qreal scale, const QColor& colour)
{
    p.save();
    p.translate(c);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(-5, -14, 10, 18), 5, 5);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(-9, -7, 18, 16), 200 * 16, 140 * 16);
    p.drawLine(QPointF(0, 9), QPointF(0, 13));
    p.drawLine(QPointF(-5, 13), QPointF(5, 13));
    p.restore();
}

void star(QPainter& p, const QPointF& c, qreal outer, qreal inner)
{
    QPolygonF points;
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 ? inner : outer;
        const qreal a = (-90 + i * 36) * M_PI / 180;
        points << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    p.drawPolygon(points);
}

void person(QPainter& p, const QPointF& c, qreal s)
{
    p.drawEllipse(QPointF(c.x(), c.y() - 5 * s), 4.5 * s, 4.5 * s);
    QPainterPath body;
    body.moveTo(c.x() - 8 * s, c.y() + 9 * s);
    body.cubicTo(c.x() - 8 * s, c.y() - 1 * s, c.x() + 8 * s, c.y() - 1 * s, c.x() + 8 * s, c.y() + 9 * s);
    body.closeSubpath();
    p.drawPath(body);
}

void icons()
{
    // Mic order: a microphone with a queue of dots.
    picture("room_lianmai", kIcon, kIcon, [](QPainter& p) {
        disc(p, QColor(96, 184, 234));
        microphone(p, QPointF(22, 27), 1.0, Qt::white);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(33, 18 + i * 7), 2, 2);
    });
    // Fans ranking: a heart with a crown line.
    picture("fs-icon", kIcon, kIcon, [](QPainter& p) {
        disc(p, QColor(255, 116, 150));
        QPainterPath heart;
        heart.moveTo(26, 38);
        heart.cubicTo(12, 29, 13, 17, 20, 16);
        heart.cubicTo(23, 15.5, 25, 17, 26, 20);
        heart.cubicTo(27, 17, 29, 15.5, 32, 16);
        heart.cubicTo(39, 17, 40, 29, 26, 38);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(heart);
    });
    // Weekly stars: a star.
    picture("qx-icon", kIcon, kIcon, [](QPainter& p) {
        disc(p, QColor(255, 180, 40));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        star(p, QPointF(26, 27), 13, 5.5);
    });
    // Songs: a note.
    picture("dg-icon", kIcon, kIcon, [](QPainter& p) {
        disc(p, QColor(150, 110, 230));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(21, 34), 5, 4);
        p.drawEllipse(QPointF(33, 31), 5, 4);
        p.setPen(whitePen(2.4));
        p.drawLine(QPointF(25.5, 34), QPointF(25.5, 16));
        p.drawLine(QPointF(37.5, 31), QPointF(37.5, 13));
        p.setPen(whitePen(4));
        p.drawLine(QPointF(26, 17), QPointF(37, 14));
    });
    // Contest vote: a ballot going into its box.
    picture("vote_icon", kIcon, kIcon, [](QPainter& p) {
        disc(p, QColor(80, 190, 140));
        p.setPen(whitePen(2.4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(14, 27, 24, 12), 2, 2);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(20, 13, 12, 16));
        p.setPen(QPen(QColor(80, 190, 140), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF{{22.5, 20}, {25.5, 23.5}, {30, 16.5}});
    });
    // Red packets: a red envelope with its gold seal.
    picture("hb-icon", kIcon, kIcon, [](QPainter& p) {
        disc(p, QColor(245, 90, 70));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 235, 225));
        p.drawRoundedRect(QRectF(16, 12, 20, 28), 3, 3);
        p.setBrush(QColor(215, 50, 40));
        QPainterPath flap;
        flap.moveTo(16, 15);
        flap.quadTo(26, 26, 36, 15);
        flap.lineTo(36, 12);
        flap.lineTo(16, 12);
        flap.closeSubpath();
        p.drawPath(flap);
        p.setBrush(QColor(255, 200, 60));
        p.drawEllipse(QPointF(26, 22), 3.5, 3.5);
    });
    // Lucky draw: a wheel with its pointer.
    picture("icon_lucky_draw", kIcon, kIcon, [](QPainter& p) {
        disc(p, QColor(255, 140, 60));
        const QPointF c(26, 28);
        p.setPen(whitePen(2.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 11, 11);
        for (int i = 0; i < 4; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(c + QPointF(11 * std::cos(a), 11 * std::sin(a)),
                       c - QPointF(11 * std::cos(a), 11 * std::sin(a)));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF{{22, 10}, {30, 10}, {26, 17}});
    });
    // Invisible mode: a dashed figure (going invisible) and a solid one (leaving it).
    for (bool leave : {false, true}) {
        picture(leave ? "yinshen_icon_2" : "yinshen_icon", kIcon, kIcon, [leave](QPainter& p) {
            disc(p, QColor(120, 120, 140));
            if (leave) {
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::white);
            } else {
                QPen dashed = whitePen(2);
                dashed.setDashPattern({2, 2});
                p.setPen(dashed);
                p.setBrush(Qt::NoBrush);
            }
            person(p, QPointF(26, 28), 1.2);
        });
    }
    // The host's groups: two figures.
    picture("group_icon", kIcon, kIcon, [](QPainter& p) {
        disc(p, QColor(70, 160, 220));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 170));
        person(p, QPointF(32, 27), 0.95);
        p.setBrush(Qt::white);
        person(p, QPointF(22, 30), 1.05);
    });

    // The public chat's line for a new red packet: the envelope itself, 25 points square, drawn
    // beside the sender's praise (and in the marquee's red packet line).
    picture("redPaper_icon_in_public_chat", 25, 25, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 50, 45));
        p.drawRoundedRect(QRectF(5, 2, 15, 21), 2, 2);
        p.setBrush(QColor(190, 30, 30));
        QPainterPath flap;
        flap.moveTo(5, 4.5);
        flap.quadTo(12.5, 13, 20, 4.5);
        flap.lineTo(20, 4);
        flap.arcTo(QRectF(16, 2, 4, 4), 0, 90);
        flap.lineTo(7, 2);
        flap.arcTo(QRectF(5, 2, 4, 4), 90, 90);
        flap.closeSubpath();
        p.drawPath(flap);
        p.setBrush(QColor(255, 205, 60));
        p.drawEllipse(QPointF(12.5, 10.5), 3, 3);
        p.setBrush(QColor(240, 170, 30));
        p.drawEllipse(QPointF(12.5, 10.5), 1.3, 1.3);
    });

    // The chat bar's speech button: a grey microphone, blue while pressed.
    picture("room_speech_btn", 24, 30,
            [](QPainter& p) { microphone(p, QPointF(12, 15), 0.85, QColor(130, 130, 130)); });
    picture("room_speech_btn_pressed", 24, 30,
            [](QPainter& p) { microphone(p, QPointF(12, 15), 0.85, QColor(96, 184, 234)); });
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    outputDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Luvo/Resources");
    QDir().mkpath(outputDir);
    icons();
    std::printf("%d pictures in %s\n", written, qPrintable(outputDir));
    return 0;
}
