// The application's shared colours (red, green, blue out of 255) and the hairline width.
#pragma once

#include <QColor>

namespace LuvoPalette {

inline const QColor kAccent{96, 184, 234}; // selected tabs, focus bars, confirm titles, capsules, progress
inline const QColor kDarkText{71, 71, 71};
inline const QColor kSecondaryText{129, 129, 129};
inline const QColor kDimText{169, 169, 169};  // times, counts, empty-list notes, placeholders, idle tab titles
inline const QColor kHairline{222, 222, 222}; // rules and borders
inline constexpr double kHairlineWidth = 0.6;
inline const QColor kWarningRed{252, 64, 52};
inline const QColor kBadgePink{255, 116, 224}; // with white text
inline const QColor kScreenBackground{247, 247, 247};
inline const QColor kListBackground{240, 240, 240}; // behind grouped lists and compose areas
inline const QColor kDimmingOverlay{0, 0, 0, 128};  // over what a pop-up or mask covers

} // namespace LuvoPalette
