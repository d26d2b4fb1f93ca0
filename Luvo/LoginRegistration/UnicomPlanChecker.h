// The carrier data-plan detection: whether the SIM belongs to the carrier that sells the live-video
// data plan (mobile network code "01"), the subscriber's number as the carrier knows it (the
// carrier's number lookup), and whether and until when the plan is ordered (the server's plan
// check). The application delegate holds one and runs it at launch, at every activation and
// whenever a screen asks; its record is the delegate's UnicomInfo.
//
//   checker.prepareForUnicom3G();                       // the launch step
//   checker.updateUnicomInfo(number, [] { ... });       // a re-check; completes on the main thread
//
// Nothing is asked unless the phone is on mobile data and the SIM is the carrier's. The lookup
// signs its request with the key of the setting "unicom_lookup_key"; the number is personal data
// and never written to the log. Main thread only; the requests run on the global queue.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class UnicomOrderInfo;

class UnicomPlanChecker : public QObject {
    Q_OBJECT
public:
    // The only carrier that is acted on.
    static constexpr int kProviderUnicom = 2;

    explicit UnicomPlanChecker(QObject* parent = nullptr);

    std::shared_ptr<UnicomOrderInfo> UnicomInfo() const { return unicomInfo_; }
    // The data-plan prompt may be shown; the hall clears it once the user opened or closed it.
    bool bShowUnicomView() const { return bShowUnicomView_; }
    void setBShowUnicomView(bool show) { bShowUnicomView_ = show; }

    // The SIM's carrier by its mobile network code: "00"/"02" 1, "01" 2, "03" 3, else (or no SIM) 0.
    static int checkServiceProvider();
    // The lookup address for a time stamp (seconds since 1970).
    static QString numberLookupUrl(qint64 timestampSeconds);

    // A new record from the stored state and number, then, for the carrier's SIM, a check and a
    // number lookup.
    void prepareForUnicom3G();
    // The check at every activation: the carrier test again, then a check of the known number or,
    // without one, a lookup. Nothing before prepareForUnicom3G.
    void recheckOnActivation();
    // Looks the number up; a found number is checked at once, none sets state 4.
    void updateUnicomMob();
    // Checks the plan of `usermob`; `complete` (may be empty) runs on the main thread once the
    // check has ended, followed by kUnicomStateChangedNotification. Nothing happens (no completion,
    // no notification) off mobile data or for another carrier.
    void updateUnicomInfo(const QString& usermob, std::function<void()> complete);

private:
    bool mayAsk() const;
    // `reply` null: the check failed (the stored state holds).
    void applyCheck(const QString& usermob, const QVariantMap* reply);

    std::shared_ptr<UnicomOrderInfo> unicomInfo_;
    bool bShowUnicomView_ = false;
};
