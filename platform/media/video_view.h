// The view the player draws into: keeps the latest picture it was given and paints it scaled to
// its own size. Main thread only.
#pragma once

#include <QImage>
#include <QWidget>

class VideoView : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    int picturesShown() const { return picturesShown_; }

signals:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    int picturesShown_ = 0;
};
