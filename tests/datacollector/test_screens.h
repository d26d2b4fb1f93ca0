// Screens as the collector sees them: only their class names matter.
#pragma once

#include <QObject>

class HallScreen : public QObject {
    Q_OBJECT
};

class ProfileScreen : public QObject {
    Q_OBJECT
};

class UnlistedScreen : public QObject {
    Q_OBJECT
};
