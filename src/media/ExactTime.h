#pragma once
// Times as the containers keep them, compared exactly. Each file counts time in whole ticks of its
// own time base (Matroska in milliseconds, a MOV track in its timescale, an AVI stream in its
// scale/rate): a time is that count times the base, held as an exact fraction of a second, so that
// two times are equal, or one before the other, without a tolerance. A container's rounding is what
// it is: half a tick of its base for each time stamp it wrote (halfTick).
#include <cstdint>
#include <numeric>

namespace media {

class ExactTime {
public:
    ExactTime() = default;
    // `ticks` of a time base of `num`/`den` seconds (den > 0).
    static ExactTime ofTicks(int64_t ticks, int64_t num, int64_t den) { return ExactTime(__int128(ticks) * num, den); }
    // Half a tick of a time base of `num`/`den` seconds: the most a time written in it is off by.
    static ExactTime halfTick(int64_t num, int64_t den) { return ExactTime(num, __int128(den) * 2); }
    static ExactTime seconds(int64_t s) { return ExactTime(s, 1); }

    double toSeconds() const { return double(num_) / double(den_); }
    // Whole ticks of `num`/`den` seconds, rounded down.
    int64_t floorTicks(int64_t num, int64_t den) const { return int64_t(floorDiv(num_ * den, den_ * num)); }

    ExactTime operator+(const ExactTime& o) const { return ExactTime(num_ * (o.den_ / g(den_, o.den_)) + o.num_ * (den_ / g(den_, o.den_)), den_ / g(den_, o.den_) * o.den_); }
    ExactTime operator-() const { return ExactTime(-num_, den_); }
    ExactTime operator-(const ExactTime& o) const { return *this + (-o); }
    ExactTime& operator+=(const ExactTime& o) { return *this = *this + o; }
    ExactTime& operator-=(const ExactTime& o) { return *this = *this - o; }
    ExactTime abs() const { return num_ < 0 ? -*this : *this; }
    ExactTime halved() const { return ExactTime(num_, den_ * 2); }

    // Both sides are in lowest terms with a positive denominator: equal fractions are equal pairs.
    bool operator==(const ExactTime& o) const { return num_ == o.num_ && den_ == o.den_; }
    bool operator<(const ExactTime& o) const { return num_ * o.den_ < o.num_ * den_; }
    bool operator>(const ExactTime& o) const { return o < *this; }
    bool operator<=(const ExactTime& o) const { return !(o < *this); }
    bool operator>=(const ExactTime& o) const { return !(*this < o); }

private:
    ExactTime(__int128 num, __int128 den)
    {
        if (den < 0) { num = -num; den = -den; }
        const __int128 d = g(num < 0 ? -num : num, den);
        num_ = num / d;
        den_ = den / d;
    }
    static __int128 g(__int128 a, __int128 b)
    {
        while (b != 0) { const __int128 t = a % b; a = b; b = t; }
        return a == 0 ? 1 : a;
    }
    static __int128 floorDiv(__int128 a, __int128 b)
    {
        if (b < 0) { a = -a; b = -b; }
        const __int128 q = a / b;
        return (a % b != 0 && a < 0) ? q - 1 : q;
    }

    __int128 num_ = 0, den_ = 1;
};

// Whether two time stamps, each written in its own time base, can be the same time: they differ by
// no more than the halves of a tick of each (the rounding each container did).
inline bool sameTime(const ExactTime& a, const ExactTime& aHalfTick, const ExactTime& b, const ExactTime& bHalfTick)
{
    return (a - b).abs() <= aHalfTick + bHalfTick;
}

} // namespace media
