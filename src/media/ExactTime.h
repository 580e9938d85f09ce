#pragma once
// Times as the containers keep them, compared exactly. Each file counts time in whole ticks of its
// own time base (Matroska in milliseconds, a MOV track in its timescale, an AVI stream in its
// scale/rate): a time is that count times the base, held as an exact fraction of a second, so that
// two times are equal, or one before the other, without a tolerance. A container's rounding is what
// it is: half a tick of its base for each time stamp it wrote (halfTick).
//
// No step overflows, whatever the time bases: a comparison walks the two fractions' continued
// fractions (never multiplying them out), and a sum or a half whose exact terms would not fit in 128
// bits is rounded to the nearest 2^-64 s (about 5e-20 s, far below any container's tick). Times
// beyond 2^63 s (no movie's: 290 billion years) are held to the second, and a sum past what 128 bits
// hold stays at the largest time of its sign: such times still compare and add without a fault.
#include <cmath>
#include <cstdint>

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
    // Whole ticks of `num`/`den` seconds (num, den > 0), rounded down; INT64_MAX or INT64_MIN
    // where the count passes what 64 bits hold.
    int64_t floorTicks(int64_t num, int64_t den) const
    {
        __int128 a, b;
        if (!__builtin_mul_overflow(num_, __int128(den), &a) && !__builtin_mul_overflow(den_, __int128(num), &b))
            return saturated(floorDiv(a, b));
        // Terms that do not fit: whole seconds and the rest apart, to a long double's 64 bits.
        const __int128 whole = floorDiv(num_, den_);
        const long double rest = (long double)floorMod(num_, den_) / (long double)den_;
        const long double ticks = floorl(((long double)whole + rest) * (long double)den / (long double)num);
        if (!(ticks < 0x1p63L)) return INT64_MAX;
        if (ticks < -0x1p63L) return INT64_MIN;
        return int64_t(ticks);
    }

    ExactTime operator+(const ExactTime& o) const
    {
        const __int128 d = g(den_, o.den_);
        __int128 a, b, n, den;
        if (!__builtin_mul_overflow(num_, o.den_ / d, &a) && !__builtin_mul_overflow(o.num_, den_ / d, &b)
            && !__builtin_add_overflow(a, b, &n) && n != kLeast && !__builtin_mul_overflow(den_ / d, o.den_, &den))
            return ExactTime(n, den);
        // Terms that do not fit: both in 2^-64 s, and beyond 2^63 s in whole seconds.
        if (fineCount(*this, &a) && fineCount(o, &b) && !__builtin_add_overflow(a, b, &n) && n != kLeast)
            return ExactTime(n, kFine);
        a = nearestSecond(*this);
        b = nearestSecond(o);
        if (__builtin_add_overflow(a, b, &n) || n == kLeast) n = a < 0 ? -kMost : kMost;   // both of one sign
        return ExactTime(n, 1);
    }
    ExactTime operator-() const { return ExactTime(-num_, den_); }
    ExactTime operator-(const ExactTime& o) const { return *this + (-o); }
    ExactTime& operator+=(const ExactTime& o) { return *this = *this + o; }
    ExactTime& operator-=(const ExactTime& o) { return *this = *this - o; }
    ExactTime abs() const { return num_ < 0 ? -*this : *this; }
    ExactTime halved() const
    {
        if (num_ % 2 == 0) return ExactTime(num_ / 2, den_);
        __int128 den, count;
        if (!__builtin_mul_overflow(den_, __int128(2), &den)) return ExactTime(num_, den);
        if (fineCount(*this, &count)) return ExactTime(count, kFine * 2);
        return ExactTime(nearestSecond(*this), 2);
    }

    // Both sides are in lowest terms with a positive denominator: equal fractions are equal pairs.
    bool operator==(const ExactTime& o) const { return num_ == o.num_ && den_ == o.den_; }
    bool operator<(const ExactTime& o) const { return less(num_, den_, o.num_, o.den_); }
    bool operator>(const ExactTime& o) const { return o < *this; }
    bool operator<=(const ExactTime& o) const { return !(o < *this); }
    bool operator>=(const ExactTime& o) const { return !(*this < o); }

private:
    static constexpr __int128 kMost = ~(__int128(1) << 127);   // 2^127 - 1
    static constexpr __int128 kLeast = -kMost - 1;             // -2^127, which no time is (its negation overflows)
    static constexpr __int128 kFine = __int128(1) << 64;       // the 2^-64 s a sum is rounded to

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
    // a/b rounded down, and what is left of a (0 <= rest < b), for b > 0; never a product that
    // could overflow.
    static __int128 floorDiv(__int128 a, __int128 b)
    {
        if (b < 0) { a = -a; b = -b; }
        const __int128 q = a / b;
        return (a % b != 0 && a < 0) ? q - 1 : q;
    }
    static __int128 floorMod(__int128 a, __int128 b)
    {
        const __int128 r = a % b;
        return r < 0 ? r + b : r;
    }
    static int64_t saturated(__int128 v) { return v > INT64_MAX ? INT64_MAX : v < INT64_MIN ? INT64_MIN : int64_t(v); }
    // a/b < c/d (b, d > 0), by their continued fractions: the whole parts first, then the rests
    // turned over (0 < a < b, 0 < c < d: a/b < c/d exactly when d/c < b/a). Every number met is no
    // larger than the ones given. (Where the cross products fit, they tell at once.)
    static bool less(__int128 a, __int128 b, __int128 c, __int128 d)
    {
        __int128 ad, cb;
        if (!__builtin_mul_overflow(a, d, &ad) && !__builtin_mul_overflow(c, b, &cb)) return ad < cb;
        for (;;) {
            const __int128 p = floorDiv(a, b), q = floorDiv(c, d);
            if (p != q) return p < q;
            a = floorMod(a, b);
            c = floorMod(c, d);
            if (a == 0 || c == 0) return a == 0 && c != 0;
            const __int128 oldA = a, oldB = b;
            a = d;
            b = c;
            c = oldB;
            d = oldA;
        }
    }
    // The time as a count of 2^-64 s, to the nearest; false beyond 2^63 s, where the count does not
    // fit in 128 bits.
    static bool fineCount(const ExactTime& t, __int128* count)
    {
        const __int128 whole = floorDiv(t.num_, t.den_);
        // The rest, 0 <= rest < den_, in 64 bits of binary fraction, by long division.
        unsigned __int128 r = (unsigned __int128)floorMod(t.num_, t.den_);
        const unsigned __int128 den = (unsigned __int128)t.den_;
        unsigned __int128 bits = 0;
        for (int k = 0; k < 64; ++k) {
            r <<= 1;   // r < den < 2^127: no bit is lost
            bits <<= 1;
            if (r >= den) {
                r -= den;
                bits |= 1;
            }
        }
        if (r * 2 >= den) ++bits;   // (r < den < 2^127)
        __int128 n;
        if (__builtin_mul_overflow(whole, kFine, &n) || __builtin_add_overflow(n, __int128(bits), &n) || n == kLeast) return false;
        *count = n;
        return true;
    }
    // The time to the nearest second.
    static __int128 nearestSecond(const ExactTime& t)
    {
        const __int128 whole = floorDiv(t.num_, t.den_), rest = floorMod(t.num_, t.den_);
        return rest >= t.den_ - rest ? whole + 1 : whole;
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
