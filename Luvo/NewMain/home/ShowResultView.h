// The score pop-up of a contest ranking entry: the entry's votes, gifts and raters, each with its
// score, over a mask that covers the screen. A tap on the mask closes it and gives the row's
// detail button its normal picture back. Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <QPointer>

class CompetitionDetailCell;

class ShowResultView : public View {
    Q_OBJECT
public:
    // The pop-up with its views in place (the platform loads it from its interface file).
    static ShowResultView* loadFromNib();

    // Fills the pop-up with `info` and lays it over `area` (the frame of the screen's root view);
    // the caller then adds it to that view.
    void setRankResultCellArea(const RankInfo& info, CompetitionDetailCell* cell, const QRectF& area);
    void onBtnMask(Button* sender);
    // What a row's detail button opens: the row shows its button pressed and the pop-up, filled
    // with `info`, covers `root` (the screen's root view).
    static ShowResultView* showOverRootView(QWidget* root, const RankInfo& info, CompetitionDetailCell* cell);

    Button* btnMask() const { return btnMask_; }
    View* viewDialog() const { return viewDialog_; }
    Label* labelTitle() const { return label_Title_; }
    Label* ticketScore() const { return ticket_Score_; }
    Label* giftScore() const { return gift_Score_; }
    Label* raterScore() const { return rater_Score_; }
    Label* ticketCount() const { return ticket_Count_; }
    Label* giftsCount() const { return gifts_Count_; }

private:
    ShowResultView();

    Button* btnMask_;
    View* viewDialog_;
    Label* label_Title_;
    Label* ticket_Static_;
    Label* gift_Static_;
    Label* rater_Static_;
    Label* ticket_Score_;
    Label* gift_Score_;
    Label* rater_Score_;
    Label* ticket_Count_;
    Label* gifts_Count_;
    QPointer<CompetitionDetailCell> m_Cell_;
};
