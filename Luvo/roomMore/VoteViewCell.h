// One contest row of the room's vote panel (270 x 120): the contest's title, a "View Details" link,
// the host's votes and rank with their captions, and the vote button. The vote feature fills the title,
// votes and rank, styles the vote button and connects both buttons.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <QPointer>

class VoteViewCell : public View {
    Q_OBJECT
public:
    static constexpr qreal kWidth = 270;
    static constexpr qreal kHeight = 120;

    // The row as its layout document has it.
    static VoteViewCell* loadFromNib();

    Label* matchTitleLabel() const { return matchTitleLabel_; }
    Label* matchDetailLabel() const { return matchDetailLabel_; }
    Button* matchDetailBtn() const { return matchDetailBtn_; }
    Label* voteTitleLabel() const { return voteTitleLabel_; }
    Label* rankTitleLabel() const { return rankTitleLabel_; }
    Label* voteDetailLabel() const { return voteDetailLabel_; }
    Label* rankDetailLabel() const { return rankDetailLabel_; }
    Button* voteBtn() const { return voteBtn_; }

protected:
    void layoutSubviews() override;

private:
    VoteViewCell();

    QPointer<Label> matchTitleLabel_, matchDetailLabel_, voteTitleLabel_, rankTitleLabel_, voteDetailLabel_,
        rankDetailLabel_;
    QPointer<Button> matchDetailBtn_, voteBtn_;
};
