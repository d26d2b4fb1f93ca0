// A row of the show forecast: either a date header on the time line (the date, a year line when
// the year changes, a cover over the line's start on the first header) or a show (clock and start
// time, title, optional banner, and the button: "Into the room" while live, else the start-notice
// subscription). The button carries the show it stands for. Main thread only.
#pragma once

#include "Luvo/Common/JyControllers.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <QVariantMap>

#include <functional>

class JyForecastCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kHeaderHeight = 30;
    static constexpr qreal kHeaderWithYearHeight = 43;
    static constexpr qreal kShowHeight = 71;
    static constexpr qreal kShowWithBannerHeight = 135;

    explicit JyForecastCell(const QString& reuseIdentifier);

    // A show row; `action` runs with the row's button on a tap (added once per cell). The button
    // carries `userData` (the show's place in the owner's list).
    void setInfoAndTargetAndAction(const QVariantMap& show, const QVariant& userData, QObject* target,
                                   std::function<void(JyButton*)> action);
    // A header row; `year` null for none.
    void setDateAndYearAndCover(const QString& date, const QString& year, bool cover);

    View* contentState() const { return contentState_; }
    View* timeState() const { return timeState_; }
    Label* lblTitle() const { return lblTitle_; }
    Label* lblTime() const { return lblTime_; }
    Label* lblDate() const { return lblDate_; }
    Label* lblYear() const { return lblYear_; }
    ImageView* imgViewBanner() const { return imgViewBanner_; }
    ImageView* imgViewClock() const { return imgViewClock_; }
    View* viewCover() const { return viewCover_; }
    JyButton* btnEnter() const { return btnEnter_; }

private:
    View* contentState_;
    ImageView* imgViewFrame_;
    ImageView* imgViewClock_;
    Label* lblTime_;
    Label* lblTitle_;
    ImageView* imgViewBanner_;
    JyButton* btnEnter_;
    View* timeState_;
    Label* lblDate_;
    Label* lblYear_;
    View* viewCover_;
    bool hasTarget_ = false;
};
