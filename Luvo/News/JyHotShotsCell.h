// A row of hot shots: two poster tiles, each with its title and duration on a gradient strip and
// the view count in a capsule at the top right. A row with one post hides its whole right half.
// Both posters send the row's action with their tag (the post's index in the screen's list).
#pragma once

#include "platform/uikit/image.h"
#include "platform/uikit/table_view.h"

#include <functional>

class Button;
class ImageView;
class Label;
class View;

class JyHotShotsCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kPosterWidth = 153;
    static constexpr qreal kPosterHeight = 115;
    static constexpr qreal kCapsuleHeight = 15;

    struct Half {
        Button* poster = nullptr;
        ImageView* gradient = nullptr;
        Label* title = nullptr;
        Label* duration = nullptr;
        View* capsule = nullptr;
        ImageView* eye = nullptr;
        Label* count = nullptr;
    };

    JyHotShotsCell(const QString& reuseIdentifier, std::function<void(Button* poster)> action);

    // Right poster null: the right half is hidden.
    void setPosters(const QString& leftPoster, const QString& leftTitle, int leftDuration, int leftViewTimes,
                    const QString& rightPoster, const QString& rightTitle, int rightDuration, int rightViewTimes,
                    const ImagePtr& placeholder, int row, const QString& mediaPathPrefix);

    const Half& left() const { return left_; }
    const Half& right() const { return right_; }

private:
    Half makeHalf(qreal x);
    void fill(Half& half, const QString& poster, const QString& title, int duration, int viewTimes,
              const ImagePtr& placeholder, int tag, const QString& prefix);
    static void setHalfHidden(const Half& half, bool hidden);

    std::function<void(Button*)> action_;
    Half left_;
    Half right_;
};
