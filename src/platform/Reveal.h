#pragma once
// Showing files to the user: revealing a file in the file manager and opening web addresses.
#include <QString>

namespace reveal {
// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) to show the item;
// when no file manager answers, opens the item's folder instead. Returns at once; every failure
// stays silent.
void showItem(const QString& path);

// Opens a web address in the default browser. Only http and https addresses are opened; an empty
// or other address opens nothing. Returns whether the address was handed on.
bool openWebAddress(const QString& address);

} // namespace reveal
