// The mall: a web page of the mobile web site (/app/shop from the discover tab; /shop/ and, cars
// first, /shop/car/ from a room) that sells props and cars from seed/shop.json, and the purchase
// the page posts. The page learns its user through the application's script bridge (getUserInfo)
// and posts the id and token it was handed; the server takes the price from the wallet and gives
// the prop (the profile's props) or the car (the user's cars), then the page hands the balance
// and the prop to the application (updateMoney, boughtVip).
//
//   ShopService shop(accounts, purchases, profiles, seats);
//   if (shop.load(seedDir, &error)) shop.install(server);
//
//   POST /app/shop/buy  userId, token, itemId (a form)
//     0 {money (the balance left), propId (a prop's id, else 0)}; 30001005 not the user's token;
//     8210011 short (nothing taken); 90000405 no such item
//
// A cheap handle on shared state; any thread.
#pragma once

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/profile_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "devserver/areas/seat_handlers.h"
#include "devserver/devserver.h"

#include <QJsonArray>

#include <memory>
#include <optional>

namespace luvo::devserver {

inline constexpr char kShopPagePath[] = "/app/shop";
inline constexpr char kShopRoomPagePath[] = "/shop/";
inline constexpr char kShopCarPagePath[] = "/shop/car/";
inline constexpr char kShopBuyPath[] = "/app/shop/buy";
inline constexpr char kShopPicturesPrefix[] = "/app/shop/pic/";
inline constexpr int kTagCodeShopMoneyShort = 8210011;
inline constexpr int kTagCodeNoSuchItem = 90000405;

class ShopService {
public:
    ShopService(AccountService accounts, PurchaseService wallet, ProfileService profiles, SeatService seats);
    // Reads `dir`/shop.json; false, with the reason, when it cannot be read.
    bool load(const QString& dir, QString* error);
    void install(DevServer& server) const;
    // Gives the user the mall's item `itemId` for `days` (its own days when 0) without charging:
    // a prop to the profile's props, a car to the user's cars, each running longer when held
    // already. The prop's id, 0 for a car; nullopt (nothing given) when there is no such item.
    std::optional<int> give(int userId, int itemId, int days = 0) const;

private:
    int giveItem(int userId, const QJsonObject& item, int days) const;
    Reply page(const Request& request) const;
    Reply carPage(const Request& request) const;
    Reply buy(const Request& request) const;
    Reply picture(const Request& request) const;
    Reply pageListing(bool carsFirst) const;

    struct State;
    AccountService accounts_;
    PurchaseService wallet_;
    ProfileService profiles_;
    SeatService seats_;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
