// Small pieces the paged lists of the contests and the forecast share: the footer shown under the
// rows while the next page loads (the application's one, from Luvo/Common), and the contest rankings' advancing line (a picture path joins its
// reply's pathPrefix through LuvoHallDataSource::joinPath).
#pragma once

#include "Luvo/Common/ListLoadingFooter.h"

#include <QColor>
#include <QString>

class QWidget;

// The line under the last advancing place of a contest ranking ("Match rise count" with the count).
QWidget* makeRiseCountFooter(qreal width, qreal height, int riseCount, const QColor& background);
