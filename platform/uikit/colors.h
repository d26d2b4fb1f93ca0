// The platform's standard colours that the toolkit's own views draw with (red, green, blue out
// of 255).
#pragma once

#include <QColor>

namespace SystemColor {

inline const QColor kTint{0, 122, 255};          // titles of system buttons and alerts, bars, checkmarks
inline const QColor kRed{255, 59, 48};           // destructive choices
inline const QColor kGray{142, 142, 147};        // disabled system buttons, value details
inline const QColor kPlaceholder{199, 199, 205}; // placeholder texts
inline const QColor kBarHairline{0, 0, 0, 77};   // the rule between a bar and the content

} // namespace SystemColor
