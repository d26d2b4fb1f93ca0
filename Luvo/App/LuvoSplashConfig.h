// The remote configuration's splash picture: the asset server and the configuration file on it,
// which picture shows now, and its cache under <caches>/splash. The delegate reads it at launch
// (the splash of this run) and downloads today's configuration for a later one.
#pragma once

#include <QString>

class LuvoSplashConfig {
public:
    // The splash picture to show now for the configuration file at `path`, or null. Starts the
    // picture's download for a later launch when it is due but not cached. Any thread.
    static QString JsonParser(const QString& path);
    // The same for a screen at least 568 points high (`inch4`) or a smaller one.
    static QString JsonParser(const QString& path, bool inch4);
    static QString splashFolder(); // <caches>/splash
    // The asset server (setting "asset_url", else the web host) and the configuration file on it.
    static QString assetUrl();
    static QString jsonProfileUrl();
};
