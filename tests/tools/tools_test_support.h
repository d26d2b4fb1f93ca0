// Helpers of the tools suite: a package of resources made for one test, and local times.
#pragma once

#include "tests/support/scoped_env.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// Points the application package at a temporary folder holding `files` (relative path -> UTF-8
// content) for the lifetime of the object; the former package comes back afterwards.
class ScopedResources {
public:
    explicit ScopedResources(const QMap<QString, QByteArray>& files);
    ~ScopedResources();
    ScopedResources(const ScopedResources&) = delete;
    ScopedResources& operator=(const ScopedResources&) = delete;

    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    std::optional<ScopedEnv> package_;
};

// A string table with a distinct text for every key the tools use.
QByteArray testStringTable();

// The local time given as "yyyy-MM-dd HH:mm[:ss]" in the device's time zone.
QDateTime localTime(const QString& text);
qint64 localMs(const QString& text);
double localSeconds(const QString& text);
