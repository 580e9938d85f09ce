#pragma once
// Shows a file selected in its folder in the desktop's file manager.
#include <QString>

namespace reveal {
// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) to show the item;
// when no file manager answers, opens the item's folder instead. Returns at once; every failure
// stays silent.
void showItem(const QString& path);
} // namespace reveal
