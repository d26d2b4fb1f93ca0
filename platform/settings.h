// The information list and settings: values the application reads but never writes, from the
// package's Info.json, each overridable by the environment variable LUVO_SETTING_<KEY> (the key in
// upper case, every character other than a letter or digit turned into '_'):
//
//   LUVO_SETTING_API_URL=http://127.0.0.1:18080 build/bin/luvo
//
// A new setting is one more line in Luvo/Resources/Info.json, read with Settings::value(key).
// Server addresses are full base URLs: scheme, host and port (plain http unless configured).
// Any thread.
#pragma once

#include <QString>
#include <QVariant>

class Settings {
public:
    // Keys of the information list.
    static constexpr const char* kStoreID = "StoreID";                         // channel id
    static constexpr const char* kShortVersion = "CFBundleShortVersionString"; // "1.0.0"
    static constexpr const char* kBundleVersion = "CFBundleVersion";           // build number
    // Server addresses.
    static constexpr const char* kWebUrl = "web_url";              // web host and CDN (/CDN/output)
    static constexpr const char* kApiUrl = "api_url";              // API main entrance host
    static constexpr const char* kPaymentUrl = "payment_url";      // payment entrances host
    static constexpr const char* kRoomEntryUrl = "room_entry_url"; // room WebSocket address lookup
    static constexpr const char* kUploadUrl = "upload_url";        // upload storage service
    static constexpr const char* kXmppHost = "xmpp_host";          // group chat server
    static constexpr const char* kXmppPort = "xmpp_port";

    // The environment's value (as text) when set, else the file's, else an invalid QVariant.
    static QVariant value(const QString& key);
    static QString string(const QString& key); // null when missing
    static qint64 integer(const QString& key); // 0 when missing or not a number
    static QString environmentName(const QString& key);

    static int storeId() { return int(integer(kStoreID)); }
    static QString shortVersion() { return string(kShortVersion); }
    static int bundleVersion() { return int(integer(kBundleVersion)); }
    static QString webUrl() { return string(kWebUrl); }
    static QString apiUrl() { return string(kApiUrl); }
    static QString paymentUrl() { return string(kPaymentUrl); }
    static QString roomEntryUrl() { return string(kRoomEntryUrl); }
    static QString uploadUrl() { return string(kUploadUrl); }
    static QString xmppHost() { return string(kXmppHost); }
    static int xmppPort() { return int(integer(kXmppPort)); }

    // Forgets the parsed file so the next read parses it again (tests that change resources).
    static void reload();
};
