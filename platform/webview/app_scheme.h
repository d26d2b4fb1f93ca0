// Schemes of the application's own that its pages load to tell it something (a purchase done):
// registered, an address of such a scheme is a navigation of the page like any other, offered to
// the view's delegate however the page asks (a link, a script, a redirect); the browser would
// otherwise hand an unknown scheme to the system, and only on a tap.
//
//   [[maybe_unused]] const bool registered = [] { registerAppScheme("myapp.done"); return true; }();
//
// Register before the first browser starts (as the program loads).
#pragma once

#include <QByteArray>

// `scheme` in lower case, without "://".
void registerAppScheme(const QByteArray& scheme);
