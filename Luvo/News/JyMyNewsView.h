// One row of a user's news list: a day heading when the post's day differs from the post above,
// then the post view in a white bubble. Days are compared as whole dates, so two posts of the same
// month and day in different years each get a heading; a post of another year than the list's
// first post shows its year ("%@年%@").
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "platform/uikit/view.h"

#include <memory>

class Label;
class LuvoNewsView;

class JyMyNewsView : public View {
    Q_OBJECT
public:
    static constexpr qreal kWidth = 320;

    // `previous`: the post of the row above (null for the first row); `first`: the list's first.
    JyMyNewsView(const std::shared_ptr<UserNewsInfo>& previous, const std::shared_ptr<UserNewsInfo>& info,
                 const std::shared_ptr<UserNewsInfo>& first, QWidget* parent = nullptr);

    static qreal gettingHeightWithPreviousInfo(const std::shared_ptr<UserNewsInfo>& previous,
                                               const std::shared_ptr<UserNewsInfo>& info,
                                               const std::shared_ptr<UserNewsInfo>& first);
    // The heading above the row's post; a null text: none.
    static QString timeLableText(const std::shared_ptr<UserNewsInfo>& previous,
                                 const std::shared_ptr<UserNewsInfo>& info, const std::shared_ptr<UserNewsInfo>& first);

    Label* timeLable() const { return timeLable_; }
    LuvoNewsView* newsView() const { return newsView_; }

private:
    // Adds the heading when there is one; the bubble's top (20 with a heading, else 10).
    qreal addTimeLable(const std::shared_ptr<UserNewsInfo>& previous, const std::shared_ptr<UserNewsInfo>& info,
                       const std::shared_ptr<UserNewsInfo>& first);
    Label* createTimeLabel(const QString& text);

    Label* timeLable_ = nullptr;
    LuvoNewsView* newsView_ = nullptr;
};
