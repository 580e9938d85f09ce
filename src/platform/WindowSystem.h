#pragma once
// Whether the window system the program would start on can be reached, asked before the
// application object exists: the framework ends the program at once (abort) when it cannot reach
// its window system, before any code of ours could say why or let the data folder go.
#include <QString>

namespace windowsystem {

// Why the window system that the arguments (-platform, -display) or the environment
// (QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY) choose cannot be reached: a sentence that ends the
// message "Vistrelle cannot start: ..."; "" when it can, or when the platform named is one that
// needs no display or that only the framework can try.
QString unreachable(int argc, char** argv);

} // namespace windowsystem
