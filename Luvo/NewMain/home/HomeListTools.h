// Small pieces the paged lists of the contests and the forecast share: the footer shown under the
// rows while the next page loads, and the contest rankings' advancing line (a picture path joins its
// reply's pathPrefix through LuvoHallDataSource::joinPath).
#pragma once

#include <QColor>
#include <QString>

class QWidget;

// The busy text on the list's background, as wide as the list.
QWidget* makeLoadingFooter(qreal width);
// The line under the last advancing place of a contest ranking ("Match rise count" with the count).
QWidget* makeRiseCountFooter(qreal width, qreal height, int riseCount, const QColor& background);
