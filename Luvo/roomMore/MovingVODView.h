// The accepted-song banner: "Anchor accepted", the requester, "Point of the song:", the song, in the
// 15-point system font with a yellow glow. Draws nothing until both names are set (an empty song
// still draws). Clear background; the room places and moves it.
#pragma once

#include "Luvo/Common/BannerLine.h"

#include "platform/uikit/view.h"

class MovingVODView : public View {
    Q_OBJECT
public:
    static constexpr qreal kFontSize = 15;

    explicit MovingVODView(QWidget* parent = nullptr);

    QString from() const { return from_; }
    void setFrom(const QString& from);
    QString song() const { return song_; }
    void setSong(const QString& song);

    const QList<BannerPiece>& pieces() const { return line_.pieces(); }

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    void layOut();

    QString from_;
    QString song_;
    BannerLine line_;
};
