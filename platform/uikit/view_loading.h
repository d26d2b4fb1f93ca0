#pragma once

#include <QRectF>

class QWidget;
class ViewController;

// For containers: loads `controller`'s root view already at `frame`, the frame the container is
// about to give it, so the screen builds its content at the size it will show at (a screen that
// sizes its lists from its bounds would otherwise lay them out for the whole screen and lose
// their last points below the edge once placed under a bar). A loaded view is answered as it is.
QWidget* loadViewInFrame(ViewController* controller, const QRectF& frame);

// For a loadView: the frame the root view being made is to have, the whole screen unless a
// container asked for another.
QRectF loadingFrame();
