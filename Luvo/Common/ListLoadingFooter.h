// The line under a list's rows while its next page loads ("正在加载..."), as wide as the list.
#pragma once

#include <QtGlobal>

class QWidget;

QWidget* makeLoadingFooter(qreal width);
