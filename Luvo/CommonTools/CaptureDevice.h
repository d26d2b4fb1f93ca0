// The device's video capture devices (cameras). There is no camera here: the list is empty unless
// a test provides devices with setVideoDevices.
#pragma once

#include <QList>
#include <QString>

#include <memory>

struct CaptureDevice {
    enum class Position { Unspecified = 0, Back = 1, Front = 2 };

    QString uniqueID;
    QString localizedName;
    Position position = Position::Unspecified;

    // The video capture devices in the platform's order. Any thread.
    static QList<std::shared_ptr<const CaptureDevice>> videoDevices();
    // Replaces the list (tests; an empty list: no camera).
    static void setVideoDevices(QList<std::shared_ptr<const CaptureDevice>> devices);
};
