#pragma once
// On X11 every top-level window carries its title in WM_NAME as well as in _NET_WM_NAME: the
// framework writes the shown title (the program's name for an empty one) only into _NET_WM_NAME
// and the bare, possibly empty title into WM_NAME, so window lists and `xdotool search --name`
// that read WM_NAME missed windows. Does nothing on other platforms.
namespace windownames {

// Installed once for the whole run; later calls do nothing.
void install();

} // namespace windownames
