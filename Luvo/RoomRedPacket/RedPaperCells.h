// The rows of the red packet screens: a packet of the room's list with its grab button (or "未抢中",
// or what the user won), and one winner of a packet. Main thread only.
#pragma once

#include "platform/uikit/table_view.h"

#include <QVariantMap>

#include <functional>

class ActivityIndicatorView;
class Button;
class ImageView;
class Label;

class RedPaperListCell : public TableViewCell {
    Q_OBJECT
public:
    inline static const QString kIdentifier = QStringLiteral("RedPaperList");
    static constexpr qreal kRowHeight = 50;

    RedPaperListCell();
    // The grab button's second action (the screen's); the button's tag is the row.
    void cellDidLoadSel(QObject* target, std::function<void(Button*)> action);
    void setInfoIndex(const QVariantMap& entry, int row);
    void onCellBtn();

    Label* lblFrom() const { return lblFrom_; }
    Label* lblTime() const { return lblTime_; }
    Label* lblNotGet() const { return lblNotGet_; }
    Label* lblHaveGot() const { return lblHaveGot_; }
    Button* btnGetRedPaper() const { return btnGetRedPaper_; }
    ActivityIndicatorView* activityIndicator() const { return activityIndicator_; }

private:
    Label* lblFrom_ = nullptr;
    Label* lblTime_ = nullptr;
    ActivityIndicatorView* activityIndicator_ = nullptr;
    Button* btnGetRedPaper_ = nullptr;
    Label* lblNotGet_ = nullptr;
    Label* lblHaveGot_ = nullptr;
};

class RedPaperDetailCell : public TableViewCell {
    Q_OBJECT
public:
    inline static const QString kIdentifier = QStringLiteral("RedPaperDetail");
    static constexpr qreal kRowHeight = 60;

    RedPaperDetailCell();
    void setInfo(const QVariantMap& winner);

    Label* lblWinner() const { return lblWinner_; }
    Label* lblGift() const { return lblGift_; }

private:
    ImageView* headIcon_ = nullptr;
    Label* lblWinner_ = nullptr;
    Label* lblStatic_ = nullptr;
    Label* lblGift_ = nullptr;
    Label* lblTime_ = nullptr;
};

// "%@ 的红包" with the sender's nickname, and a frame time (ms) as the lists show it.
QString redPaperFromText(const QVariantMap& info);
QString redPaperTimeText(const QVariant& timeMs);
