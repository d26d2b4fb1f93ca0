// The platform's action sheet carrying one more value from where it is made to where its choice
// is handled. (The platform's alert view carries one too: AlertView::userData.)
#pragma once

#include "platform/uikit/alert_view.h"

#include <QVariant>

class JyActionSheet : public ActionSheet {
    Q_OBJECT
public:
    using ActionSheet::ActionSheet;

    QVariant userData() const { return userData_; }
    void setUserData(const QVariant& data) { userData_ = data; }

private:
    QVariant userData_;
};
