// How the room's pop-ups (the red packet pop-up, the lucky bag button) come and go: centred in
// their parent with one bounce (scale 0.02, then 0.3 s to 1.1, 0.15 s to 0.9, 0.15 s to 1.0), and
// away with 0.3 s back to 0.02. The scale is drawn: a picture of the pop-up (object name
// "roomPopupBounce") runs through it while the pop-up stays transparent. Main thread only.
#pragma once

#include <functional>

class QWidget;

void roomPopupAppear(QWidget* view, QWidget* parent, std::function<void()> completion);
void roomPopupDisappear(QWidget* view, std::function<void()> completion);
