// The hand-offs of the twelve tool buttons. Each tool family fills in its own.
#include "jobs/HandOffs.h"

#include "jobs/QTimeExport.h"
#include "tools/twopass/Window4i.h"

namespace jobs {

void handOff1(const Movie&) {}

void handOff2(const Movie&) {}

void handOff3(const Movie&) {}

void handOff4(const Movie& m) { exportMovie(m.path); }

void handOff5(const Movie&) {}

void handOff6(const Movie&) {}

void handOff7(const Movie&) {}

void handOff8(const Movie&) {}

void handOff9(const Movie& m)
{
    // The movie's facts, its size as the crop and scale, then its path; the window comes last.
    Window4i* w = Window4i::instance();
    const QStringList size = m.cells.value(2).split(QLatin1Char(' '));
    for (int i = 0; i < 3; ++i) w->StatField[i]->setText(m.cells.value(i));
    w->CropField1->setText(size.value(0));
    w->CropField2->setText(size.value(2));
    w->ResizeField1->setText(size.value(0));
    w->ResizeField2->setText(size.value(2));
    for (int i = 3; i < 7; ++i) w->StatField[i]->setText(m.cells.value(i));
    w->InputField1->setText(m.path);
    w->show();
    w->raise();
    w->activateWindow();
}

void handOff10(const Movie&) {}

void handOff11(const Movie&) {}

void handOff12(const Movie&) {}

} // namespace jobs
