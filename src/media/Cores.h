#pragma once
// How many threads the program's pools may keep busy.

namespace media {

// The CPUs this process may run on (taskset, a cpuset), which the cutter sizes its pool of threads
// by: std::thread::hardware_concurrency() counts the machine's, whatever the process may use.
unsigned usableCores();

} // namespace media
