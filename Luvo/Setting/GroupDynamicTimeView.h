// The year header above an application card: empty (10 points) when the application is of the
// same year as the list's newest one, else the year ("%@年", 23 points). The previous row is not
// consulted, so every older application shows its year.
#pragma once

#include "Luvo/Setting/LuvoGroupDynamicDataSource.h"
#include "platform/uikit/view.h"

class GroupDynamicTimeView : public View {
    Q_OBJECT
public:
    GroupDynamicTimeView(const LuvoApplicationRow* previous, const LuvoApplicationRow& thisInfo,
                         const LuvoApplicationRow& firstInfo);

    static int gettingHeightWithPreviousInfo(const LuvoApplicationRow* previous, const LuvoApplicationRow& thisInfo,
                                             const LuvoApplicationRow& firstInfo);
};
