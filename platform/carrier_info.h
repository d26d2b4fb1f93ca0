// The platform's telephony information: the mobile network code of the SIM's carrier. There is no
// radio here: the code is what it was last set to (no SIM until then), so tests and the developer
// can play any carrier; the setting "carrier_mnc" gives the code a run starts with. Any thread.
#pragma once

#include <QString>

class CarrierInfo {
public:
    // Two or three digits, or a null QString without a SIM.
    static QString mobileNetworkCode();
    static void setMobileNetworkCode(const QString& code);
};
