// Draws the pictures of the shared views (busy views, badges, placeholder, password eye) into the
// application package, at 1x and @2x:
//
//   scripts/draw-common-pictures [output folder, default Luvo/Resources]
//
// Built and run by the script of the same name; the drawing is plain Qt painting, so the output
// is the same on every run.
#include "Luvo/Common/LuvoPalette.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using LuvoPalette::kAccent;
using LuvoPalette::kBadgePink;
const QColor kGrey(178, 178, 178);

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

void arc(QPainter& p, const QRectF& box, qreal startDeg, qreal spanDeg, const QColor& color, qreal width)
{
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(box, int(startDeg * 16), int(spanDeg * 16));
}

void microphone(QPainter& p, const QPointF& c, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(c.x() - 6, c.y() - 16, 12, 22), 6, 6);
    p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - 10, c.y() - 8, 20, 18), 200 * 16, 140 * 16);
    p.drawLine(QPointF(c.x(), c.y() + 10), QPointF(c.x(), c.y() + 15));
    p.drawLine(QPointF(c.x() - 6, c.y() + 15), QPointF(c.x() + 6, c.y() + 15));
}

void eye(QPainter& p, bool open, bool pressed)
{
    const QColor color = pressed ? kAccent : kGrey;
    QPainterPath lid;
    lid.moveTo(6, 15);
    lid.quadTo(18, open ? 4 : 10, 30, 15);
    if (open)
        lid.quadTo(18, 26, 6, 15);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(lid);
    if (open) {
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(18, 15), 3.5, 3.5);
    } else {
        for (qreal x : {10.0, 18.0, 26.0})
            p.drawLine(QPointF(x, 14.5), QPointF(x + (x - 18) * 0.2, 19));
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    outputDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Luvo/Resources");
    QDir().mkpath(outputDir);

    // The ring of the loading overlay: three quarters of a circle, spun by the view.
    picture("loading_circle", 24, 24, [](QPainter& p) { arc(p, QRectF(3, 3, 18, 18), 90, 270, Qt::white, 2.5); });

    // The full-view loading animation: twelve dots, the bright one going round in sixteen steps.
    for (int frame = 1; frame <= 16; ++frame) {
        picture(QString("loading_%1").arg(frame), 60, 60, [frame](QPainter& p) {
            p.setPen(Qt::NoPen);
            const qreal lead = (frame - 1) * 360.0 / 16;
            for (int i = 0; i < 12; ++i) {
                const qreal angle = i * 30.0;
                qreal behind = std::fmod(lead - angle + 720, 360) / 360;
                QColor c = kAccent;
                c.setAlphaF(0.15 + 0.85 * (1 - behind));
                p.setBrush(c);
                const qreal rad = (angle - 90) * M_PI / 180;
                p.drawEllipse(QPointF(30 + 20 * std::cos(rad), 30 + 20 * std::sin(rad)), 3.5, 3.5);
            }
        });
    }

    // The voice-recording overlay: its dark box and status icons.
    picture("voice_icon_bg", 128, 130, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 160));
        p.drawRoundedRect(QRectF(0, 0, 128, 130), 10, 10);
    });
    picture("voice_icon_loading", 60, 60, [](QPainter& p) { arc(p, QRectF(12, 12, 36, 36), 90, 300, Qt::white, 3); });
    for (int level = 0; level <= 7; ++level) {
        picture(QString("voice_icon_inputting_%1").arg(level), 60, 60, [level](QPainter& p) {
            microphone(p, QPointF(22, 28), Qt::white);
            p.setPen(Qt::NoPen);
            for (int bar = 0; bar < 7; ++bar) {
                QColor c(Qt::white);
                c.setAlphaF(bar < level ? 1.0 : 0.25);
                p.setBrush(c);
                const qreal width = 4 + bar * 2;
                p.drawRoundedRect(QRectF(36, 44 - bar * 5, width, 3), 1.5, 1.5);
            }
        });
    }
    picture("voice_icon_tryAgain", 60, 60, [](QPainter& p) {
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(12, 12, 36, 36));
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(30, 20), QPointF(30, 33));
        p.drawPoint(QPointF(30, 40));
    });

    // Badges: the count badge's background (stretched with caps 7 and 8) and the "new" mark.
    picture("news1_bg", 15, 17, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBadgePink);
        p.drawRoundedRect(QRectF(0, 0, 15, 17), 7.5, 8.5);
    });
    picture("new_tag", 26, 12, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(LuvoPalette::kWarningRed);
        p.drawRoundedRect(QRectF(0, 0, 26, 12), 3, 3);
        QFont font("DejaVu Sans");
        font.setPixelSize(8);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, 26, 12), Qt::AlignCenter, "NEW");
    });

    // The empty-list placeholder: an open, empty box.
    picture("nothing_at_all", 120, 100, [](QPainter& p) {
        p.setPen(QPen(kGrey, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(240, 240, 240));
        p.drawPolygon(QPolygonF{{20, 45}, {60, 60}, {100, 45}, {100, 85}, {60, 97}, {20, 85}});
        p.drawLine(QPointF(60, 60), QPointF(60, 97));
        p.drawPolyline(QPolygonF{{20, 45}, {8, 30}, {48, 18}, {60, 32}});
        p.drawPolyline(QPolygonF{{100, 45}, {112, 30}, {72, 18}, {60, 32}});
    });

    // The password field's eye: shut (text hidden) and open (text shown).
    picture("enroll_show1_btn_normal", 36, 30, [](QPainter& p) { eye(p, false, false); });
    picture("enroll_show1_btn_pressed", 36, 30, [](QPainter& p) { eye(p, false, true); });
    picture("enroll_show2_btn_normal", 36, 30, [](QPainter& p) { eye(p, true, false); });
    picture("enroll_show2_btn_pressed", 36, 30, [](QPainter& p) { eye(p, true, true); });

    std::printf("%d pictures in %s\n", written, qPrintable(outputDir));
    return 0;
}
