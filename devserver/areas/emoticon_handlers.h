// The emoticon packs: the list (20000006) with each pack's package size and MD5, purchases
// (20000007) paid from the one wallet, a user's bought packs (20000008), and the files under
// two prefixes: pictures (icons and GIFs) at "/emoticons/pic/<packId>/<name>" and packages at
// "/emoticons/zip/<packId>/<filePath>". The seed (seed/emoticons.json and seed/emoticons/<packId>/)
// gives the packs and their files; tests add packs with packages they zip themselves.
//   20000006  0 with picFile, zipFile, facepacks (isOrder for the asking user); 30001005
//   20000007  0 bought; 10013004 balance too low; 10013006 already bought; 10013007 price changed
//             (newPrice); 10013008 no such pack on sale; 30001005
//   20000008  0 with facepacks: the user's bought packs
//
//   EmoticonService packs(accounts, purchases);
//   packs.load(seedDir, &error);
//   packs.addPack(QJsonObject{{"facePackId", 9}, {"price", 10}, ...}, zipBytes, {{"a.gif", gif}});
//   packs.install(devServer());
//
// A cheap handle on shared state: copies see the same state; any thread.
#pragma once

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "devserver/devserver.h"
#include "devserver/state/kept_records.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

#include <memory>

namespace luvo::devserver {

inline constexpr char kFuncEmojList[] = "20000006";
inline constexpr char kFuncEmojPurchase[] = "20000007";
inline constexpr char kFuncEmojBought[] = "20000008";
inline constexpr char kEmojPicturePrefix[] = "/emoticons/pic/";
inline constexpr char kEmojPackagePrefix[] = "/emoticons/zip/";
inline constexpr int kTagCodeEmojBalance = 10013004;
inline constexpr int kTagCodeEmojOwned = 10013006;
inline constexpr int kTagCodeEmojPriceChanged = 10013007;
inline constexpr int kTagCodeEmojNotOnSale = 10013008;

class EmoticonService {
public:
    EmoticonService(AccountService accounts, PurchaseService purchases);

    // Reads seed/emoticons.json and each pack's files from seed/emoticons/<packId>/.
    bool load(const QString& seedDir, QString* error);
    void install(DevServer& server) const;

    // Adds (or replaces) a pack: its fields as the list gives them ("isShow" 1 when missing), its
    // package (size and "md5" computed unless the fields carry them) and its pictures by name.
    void addPack(const QJsonObject& fields, const QByteArray& package, const QMap<QString, QByteArray>& pictures) const;
    void removeAllPacks() const;
    void setPrice(int facePackId, int price) const;
    void setOwned(int userId, int facePackId, bool owned) const;
    bool owns(int userId, int facePackId) const;

    // The packs each user bought, kept across runs.
    KeptArea kept() const;

private:
    // The endpoints, in the order install() registers them.
    Reply packList(const Request& request) const;
    Reply boughtPacks(const Request& request) const;
    Reply purchase(const Request& request) const;
    Reply picture(const Request& request) const;
    Reply package(const Request& request) const;
    Reply file(const Request& request, const char* prefix, bool packages) const;

    struct State;
    AccountService accounts_;
    PurchaseService purchases_;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
