// The hand-offs of the twelve tool buttons. Each tool family fills in its own.
#include "jobs/HandOffs.h"

#include "jobs/QTimeExport.h"

namespace jobs {

void handOff1(const Movie&) {}

void handOff2(const Movie&) {}

void handOff3(const Movie&) {}

void handOff4(const Movie& m) { exportMovie(m.path); }

void handOff5(const Movie&) {}

void handOff6(const Movie&) {}

void handOff7(const Movie&) {}

void handOff8(const Movie&) {}

void handOff9(const Movie&) {}

void handOff10(const Movie&) {}

void handOff11(const Movie&) {}

void handOff12(const Movie&) {}

} // namespace jobs
