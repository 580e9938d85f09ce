// The hand-offs of the twelve tool buttons. Each tool family fills in its own.
#include "jobs/HandOffs.h"

#include "tools/encode/Window4e.h"
#include "tools/encode/Window4f.h"
#include "tools/encode/Window4h.h"

namespace jobs {

namespace {
// The encoding tools: the movie's facts as the list shows them, its path and (xFLV, xWMV) its size
// in bytes; the window keeps its other fields and choices.
void fillEncodingTool(tools::ToolWindow* w, const Movie& m, bool size)
{
    for (int i = 0; i < 7; ++i) w->StatField[i]->setText(m.cells.value(i));
    w->InputField1->setText(m.path);
    if (size) w->DataSize1->setText(m.sizeBytes);
    w->show();
    w->raise();
    w->activateWindow();
}
} // namespace

void handOff1(const Movie&) {}

void handOff2(const Movie&) {}

void handOff3(const Movie&) {}

void handOff4(const Movie&) {}

void handOff5(const Movie& m) { fillEncodingTool(Window4e::instance(), m, false); }

void handOff6(const Movie& m) { fillEncodingTool(Window4f::instance(), m, true); }

void handOff7(const Movie&) {}

void handOff8(const Movie& m) { fillEncodingTool(Window4h::instance(), m, true); }

void handOff9(const Movie&) {}

void handOff10(const Movie&) {}

void handOff11(const Movie&) {}

void handOff12(const Movie&) {}

} // namespace jobs
