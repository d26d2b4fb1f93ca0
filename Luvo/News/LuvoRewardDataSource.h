// The reward panel's requests without widgets: the sizes a post can be rewarded with and their
// cost, and the payment of one size. The server alone decides the payment and the balance left.
//
//   rewards_ = new LuvoRewardDataSource(this);
//   rewards_->loadSizes([this](const LuvoRewardDataSource::Sizes& sizes) { ... fill the wheel ... });
//   rewards_->pay(newsId, count, [this](const LuvoRewardDataSource::Payment& payment) { ... });
//
// Answers come on the main thread while the source lives. Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class LuvoRewardDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kBuiltInCost = 10;

    struct Size {
        int count = 0;
        QString text; // "捧个西瓜"
        bool operator==(const Size&) const = default;
    };
    struct Sizes {
        QList<Size> sizes;       // never empty
        int cost = kBuiltInCost; // per unit of size
    };
    enum class Outcome { Paid, NotEnoughMoney, Refused };
    struct Payment {
        Outcome outcome = Outcome::Refused;
        qint64 balance = 0;  // the payer's balance left (Paid)
        int rewardCount = 0; // the post's totals after the payment (Paid)
        int commentCount = 0;
    };

    explicit LuvoRewardDataSource(QObject* parent = nullptr);

    // The sizes used when the server's cannot be had.
    static QList<Size> builtInSizes();

    // The server's sizes and cost; the built-in ones at the built-in cost when the request fails or
    // the server names none.
    void loadSizes(std::function<void(const Sizes&)> done);
    // Pays `count` for post `newsId`.
    void pay(int newsId, int count, std::function<void(const Payment&)> done);
};
