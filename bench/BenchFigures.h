#pragma once
// What every benchmark measures the same way: our own CPU time and the median of its runs.
#include <algorithm>
#include <sys/resource.h>
#include <vector>

namespace benchfig {

// CPU seconds this process has spent (user and system), children excluded.
inline double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

} // namespace benchfig
