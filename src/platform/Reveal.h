#pragma once
// Showing files to the user: revealing a file in the file manager and opening web addresses.
#include <QString>

namespace reveal {

// Selects the file in the desktop's file manager (org.freedesktop.FileManager1.ShowItems over D-Bus);
// when no file manager answers, opens the file's folder instead. Failures stay silent.
void showItem(const QString& path);

// Opens a web address in the default browser. Only http and https addresses are opened; an empty
// or other address opens nothing. Returns whether the address was handed on.
bool openWebAddress(const QString& address);

} // namespace reveal
