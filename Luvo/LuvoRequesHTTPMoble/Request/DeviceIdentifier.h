// The stable per-device identifier the server knows a device by (`deviceUId`, device reports):
// the platform's advertising identifier, a UUID text in upper case. This stand-in makes one on
// first use and keeps it in the sandbox, so it stays the same for every request of the device.
// Any thread.
#pragma once

#include <QString>

QString deviceIdentifier();
