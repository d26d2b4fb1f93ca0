// The card of an activity notice (type 5: two lines of text) or a fresh notice (type 6: the whole
// text): title with the "new" dot, time, picture, text and the "查看详情" button when the notice
// links somewhere. The card takes no touches: a tap anywhere on it is a tap on its row.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "platform/uikit/view.h"

class LuvoActiveNoticeCell : public View {
    Q_OBJECT
public:
    LuvoActiveNoticeCell(const FetchMessageInfo& info, int msgType);

    // The row's card height without the row's 10 points; an activity keeps room for the button.
    static int gettingHeightWithInfo(const FetchMessageInfo& info, int msgType);
};
