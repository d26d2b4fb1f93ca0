// The stage's floating buttons that share its lower edge with the seats strip (which stands there
// while the bar shows): the co-host button at the lower left, the contest vote button at the right,
// the paid show's buy button at the lower right during the try-see.
// Each keeps its own place while the strip is away and waits just above the strip while it shows,
// so neither covers the strip's follow and share buttons or its seats. Main thread.
#pragma once

#include <optional>

#include <QtGlobal>

class QWidget;

// The room's own bar lies over the stage's top this high while it shows.
inline constexpr qreal kRoomBarHeight = 44;
inline constexpr qreal kConnectBtnSize = 39;
inline constexpr qreal kConnectBtnMargin = 8;
inline constexpr qreal kStageVoteBtnTop = 185; // in the stage
inline constexpr qreal kStageVoteBtnGap = 4;
// The paid show's buy button keeps this far from the video's right edge, and from its lower edge
// (or the strip).
inline constexpr qreal kBuyTicketBtnRight = 10;
inline constexpr qreal kBuyTicketBtnMargin = 8;

// Moves `button` to `restingTop`, or, while the seats strip shows (its top `stripTop`), to `gap`
// points above the strip when that is higher. All in the stage's points.
// With a `floor` (how far down the bar and the stage's lines take the stage), a button that would
// have to go above it to clear a tall strip (its seats open) steps out of sight, taking no taps,
// until the strip is short again or gone: on this screen there is no place left beside both.
void placeAboveSeatsStrip(QWidget* button, qreal restingTop, std::optional<qreal> stripTop, qreal gap,
                          std::optional<qreal> floor = std::nullopt);
