// The store's own confirmation: while installed, every payment that no script decides asks the
// user with a sheet naming the product and its price, "Buy" or "Cancel" (a cancel is the store's
// cancelled payment). The executable installs it; tests script their payments instead.
// Main thread only.
#pragma once

void installPurchaseSheet();
