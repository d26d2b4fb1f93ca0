// What the application asks of the servers while it starts: the remote configuration with its
// splash picture, the review state and update replies, the guest id and the guest's login, the
// device report and the logout, and the script patch archive with its detached signature (the archive and signature are
// whatever a test or the developer sets; nothing is made here).
//
//   ShellService shell;
//   shell.install(devServer());
//   shell.setReviewVersion("1.0.0");
//   shell.setPatch(devServer(), "1.0.0", zipBytes, signatureBytes);
//
// A cheap handle on shared state: copies see the same state; any thread.
#pragma once

#include "devserver/areas/extra_handlers_http.h"
#include "devserver/devserver.h"

#include <QJsonObject>

#include <functional>
#include <memory>

namespace luvo::devserver {

inline constexpr char kFuncReviewing[] = "10007005";
inline constexpr char kFuncVersion[] = "10007002";
inline constexpr char kFuncGuestUID[] = "40000016";
inline constexpr char kFuncGuestLogin[] = "10007006";
inline constexpr char kFuncDeviceInfo[] = "10007003";
inline constexpr char kFuncLogout[] = "10001025";

inline constexpr char kConfigPath[] = "/share/mobile/config/config_i_zh_CN.json";
inline constexpr char kSplashPicturePath[] = "/share/mobile/splash/splash_640x1136.png";
inline constexpr char kSplashPicture35Path[] = "/share/mobile/splash/splash_640x960.png";
inline constexpr char kPatchPathPrefix[] = "/share/iOSPatch/iphone/patch_";

class ShellService {
public:
    ShellService();
    // Installs every handler. The configuration starts as a splash period from a day before
    // `nowMs` to 30 days after it, naming this server's splash pictures.
    void install(DevServer& server, qint64 nowMs) const;

    // The configuration file's JSON (replaces the default one).
    void setConfiguration(const QJsonObject& config);
    // The version the review request answers (default "0.0.0", no version under review).
    void setReviewVersion(const QString& version);
    // The update reply's fields (default: build 0, nothing newer).
    void setUpdate(int latestVersionCode, const QString& desc, int checkResult);
    // The next guest id and its area and city (default 900001, 0, 0; each reply counts up).
    void setGuest(int guestId, int area, int city);
    // Where guest ids come from instead (the account server, which keeps its counter with the
    // state, so that a restart hands out no id again).
    void setGuestIds(std::function<int()> next) const;
    // Serves the patch archive of `version` and its signature (empty: none) with validators; a
    // new call is a new archive (new validators).
    void setPatch(DevServer& server, const QString& version, const QByteArray& archive,
                  const QByteArray& signature) const;

    // Who answers the logout (the account server, which ends the token); without one every
    // logout is answered with success.
    void setLogout(Handler logout) const;

    int splashPictureDownloads() const;
    int patchDownloads() const; // archive bodies sent

private:
    // The endpoints, in the order install() registers them (a patch's files are registered by
    // setPatch, under the version's own path).
    Reply configuration(const Request& request) const;
    Reply splashPicture(const Request& request) const;
    Reply reviewing(const Request& request) const;
    Reply version(const Request& request) const;
    Reply guestId(const Request& request) const;
    Reply guestLogin(const Request& request) const;
    Reply deviceInfo(const Request& request) const;
    Reply logout(const Request& request) const;

    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
