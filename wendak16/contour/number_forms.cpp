// The number forms of the batch program: 7 significant digits, no leading 0, "*" when too wide.
#include "wendak16/contour/number_forms.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wendak16::contour {

namespace {

// |value| as 7 significant digits: magnitude = digits * 10^(exponent - 6), digits in
// 1,000,000..9,999,999; digits 0 for a zero value.
struct Significant {
    bool negative = false;
    bool finite = true;
    std::int64_t digits = 0;
    int exponent = 0;
};

// The digits below are those of printing |value| with 61 significant digits ("%.60Le") and
// rounding its first 8 to 7, computed exactly in integers. The 61 digits are the exact decimal
// expansion of the binary value rounded half to even, so their first 8 are the truncated exact
// digits, plus one when the rest of the exact expansion rounds up into them, which needs it to
// lie within half a unit of the 61st digit below the next 8-digit value.

__extension__ typedef unsigned __int128 Wide;

// An unsigned integer of up to 400 32-bit limbs, least significant first: enough for any
// extended value scaled to 8 digits, and the scaling by 2 * 10^53 of the rounding test.
class BigUint {
public:
    explicit BigUint(std::uint64_t v = 0) {
        limb_[0] = static_cast<std::uint32_t>(v);
        limb_[1] = static_cast<std::uint32_t>(v >> 32);
        size_ = 2;
        trim();
    }
    bool is_zero() const { return size_ == 0; }
    int bit_length() const {
        return size_ == 0 ? 0 : 32 * (size_ - 1) + std::bit_width(limb_[static_cast<std::size_t>(size_ - 1)]);
    }
    std::uint64_t low64() const {
        const std::uint64_t lo = size_ > 0 ? limb_[0] : 0u;
        const std::uint64_t hi = size_ > 1 ? limb_[1] : 0u;
        return hi << 32 | lo;
    }
    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (int i = 0; i < size_; ++i) {
            const std::uint64_t v = static_cast<std::uint64_t>(limb_[index(i)]) * factor + carry;
            limb_[index(i)] = static_cast<std::uint32_t>(v);
            carry = v >> 32;
        }
        if (carry != 0) {
            push(static_cast<std::uint32_t>(carry));
        }
    }
    void multiply_by_power_of_5(int k) {
        constexpr std::uint32_t five_13 = 1220703125;  // 5^13, the largest power below 2^32
        for (; k >= 13; k -= 13) {
            multiply(five_13);
        }
        std::uint32_t rest = 1;
        for (; k > 0; --k) {
            rest *= 5;
        }
        multiply(rest);
    }
    void shift_left(int bits) {
        if (size_ == 0 || bits == 0) {
            return;
        }
        const int whole = bits / 32;
        const int part = bits % 32;
        assert(size_ + whole + 1 <= capacity);
        if (part != 0) {
            push(0);
            for (int i = size_ - 1; i > 0; --i) {
                limb_[index(i)] = limb_[index(i)] << part | limb_[index(i - 1)] >> (32 - part);
            }
            limb_[0] <<= part;
        }
        if (whole != 0) {
            for (int i = size_ - 1; i >= 0; --i) {
                limb_[index(i + whole)] = limb_[index(i)];
            }
            for (int i = 0; i < whole; ++i) {
                limb_[index(i)] = 0;
            }
            size_ += whole;
        }
        trim();
    }
    void shift_right_one() {
        for (int i = 0; i < size_; ++i) {
            const std::uint32_t above = i + 1 < size_ ? limb_[index(i + 1)] : 0u;
            limb_[index(i)] = limb_[index(i)] >> 1 | above << 31;
        }
        trim();
    }
    // *this -= other; needs *this >= other.
    void subtract(const BigUint& other) {
        std::int64_t borrow = 0;
        for (int i = 0; i < size_; ++i) {
            const std::int64_t o = i < other.size_ ? other.limb_[index(i)] : 0;
            std::int64_t v = static_cast<std::int64_t>(limb_[index(i)]) - o - borrow;
            borrow = v < 0 ? 1 : 0;
            v += borrow << 32;
            limb_[index(i)] = static_cast<std::uint32_t>(v);
        }
        assert(borrow == 0);
        trim();
    }
    friend int compare(const BigUint& a, const BigUint& b) {
        if (a.size_ != b.size_) {
            return a.size_ < b.size_ ? -1 : 1;
        }
        for (int i = a.size_ - 1; i >= 0; --i) {
            if (a.limb_[index(i)] != b.limb_[index(i)]) {
                return a.limb_[index(i)] < b.limb_[index(i)] ? -1 : 1;
            }
        }
        return 0;
    }

private:
    static constexpr int capacity = 400;
    static std::size_t index(int i) { return static_cast<std::size_t>(i); }
    void push(std::uint32_t v) {
        assert(size_ < capacity);
        limb_[index(size_++)] = v;
    }
    void trim() {
        while (size_ > 0 && limb_[index(size_ - 1)] == 0) {
            --size_;
        }
    }
    std::array<std::uint32_t, capacity> limb_{};
    int size_ = 0;
};

// The scaled value m * 2^e * 10^k as quotient and remainder: q = floor, and whether the
// remainder r/den comes within half a unit of 10^-53 below 1.
struct Scaled {
    std::int64_t q = 0;
    bool rounds_up = false;
};

std::uint64_t power_of_5(int k) {
    std::uint64_t p = 1;
    for (; k > 0; --k) {
        p *= 5;
    }
    return p;
}

// m * 2^e * 10^k = m * 5^k * 2^(e + k) for k >= 0, m * 2^(e + k) / 5^-k otherwise; the quotient
// must be below 2^31.
Scaled scale(std::uint64_t m, int e, int k) {
    const int t = e + k;
    // Within 127 bits: a remainder below 2^127 never comes within 10^-53 of the next unit.
    {
        const int m_bits = std::bit_width(m);
        Wide num = m;
        Wide den = 1;
        bool fits = false;
        if (k >= 0 && k <= 27) {
            const std::uint64_t p = power_of_5(k);
            if (m_bits + std::bit_width(p) <= 127) {
                num *= p;
                const int num_bits = m_bits + std::bit_width(p);
                if (t >= 0) {
                    fits = num_bits + t <= 127;
                    if (fits) {
                        num <<= t;
                    }
                } else {
                    fits = -t <= 126;
                    if (fits) {
                        den <<= -t;
                    }
                }
            }
        } else if (k < 0 && -k <= 27) {
            den = power_of_5(-k);
            const int den_bits = std::bit_width(power_of_5(-k));
            if (t >= 0) {
                fits = m_bits + t <= 127;
                if (fits) {
                    num <<= t;
                }
            } else {
                fits = den_bits - t <= 126;
                if (fits) {
                    den <<= -t;
                }
            }
        }
        if (fits) {
            // A power of two divides by a shift; 64-bit operands by the processor's division.
            Wide q = 0;
            if ((den & (den - 1)) == 0) {
                const auto low = static_cast<std::uint64_t>(den);
                const int shift =
                    low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<std::uint64_t>(den >> 64));
                q = num >> shift;
            } else if ((num >> 64) == 0 && (den >> 64) == 0) {
                q = static_cast<std::uint64_t>(num) / static_cast<std::uint64_t>(den);
            } else {
                q = num / den;
            }
            assert(q < (Wide{1} << 31));
            return {static_cast<std::int64_t>(q), false};
        }
    }
    BigUint num(m);
    BigUint den(1);
    if (k >= 0) {
        num.multiply_by_power_of_5(k);
    } else {
        den.multiply_by_power_of_5(-k);
    }
    if (t >= 0) {
        num.shift_left(t);
    } else {
        den.shift_left(-t);
    }
    // Binary long division: the quotient has at most 31 bits.
    BigUint step = den;
    step.shift_left(30);
    std::int64_t q = 0;
    for (int bit = 30; bit >= 0; --bit) {
        if (compare(num, step) >= 0) {
            num.subtract(step);
            q |= std::int64_t{1} << bit;
        }
        step.shift_right_one();
    }
    // num is now the remainder r. Rounds up when 2 * 10^53 * (den - r) <= den.
    BigUint gap = den;
    gap.subtract(num);
    if (gap.bit_length() + 176 >= den.bit_length()) {
        return {q, false};  // 2 * 10^53 > 2^177: the scaled gap exceeds den
    }
    gap.multiply_by_power_of_5(53);
    gap.shift_left(54);
    return {q, compare(gap, den) <= 0};
}

Significant seven_digits(long double value) {
    Significant s;
    s.negative = std::signbit(value);
    if (!std::isfinite(value)) {
        s.finite = false;
        return s;
    }
    if (value == 0.0L) {
        return s;
    }
    // |value| = m * 2^e with m odd, from the 64-bit significand and the biased exponent.
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof bytes);
    std::uint64_t m = 0;
    std::memcpy(&m, bytes, sizeof m);
    std::uint16_t top = 0;
    std::memcpy(&top, bytes + 8, sizeof top);
    const int field = top & 0x7fff;
    int e = (field == 0 ? 1 : field) - 16383 - 63;  // a subnormal has the smallest exponent
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    e += zeros;
    // The decimal exponent is this estimate or one more: |value| lies in [2^b, 2^(b + 1)).
    const int b = e + std::bit_width(m) - 1;
    int exponent = static_cast<int>(std::floor(b * 0.30102999566398119521));
    Scaled eight = scale(m, e, 7 - exponent);
    while (eight.q >= 100'000'000 || eight.q < 10'000'000) {
        exponent += eight.q >= 100'000'000 ? 1 : -1;
        eight = scale(m, e, 7 - exponent);
    }
    assert(eight.q >= 10'000'000 && eight.q < 100'000'000);
    std::int64_t first8 = eight.q;
    if (eight.rounds_up && ++first8 == 100'000'000) {
        first8 = 10'000'000;
        ++exponent;
    }
    std::int64_t digits = first8 / 10;
    if (first8 % 10 >= 5) {
        ++digits;
        if (digits == 10'000'000) {
            digits = 1'000'000;
            ++exponent;
        }
    }
    s.digits = digits;
    s.exponent = exponent;
    return s;
}

// Decimal digits of v (at least one) written backwards from end; returns the first.
char* digits_before(char* end, std::uint64_t v) {
    do {
        *--end = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return end;
}

// The 7 significant digits rounded to `decimals` places, right-aligned in width characters.
std::string fixed_text(const Significant& s, int decimals, int width) {
    // digits * 10^(exponent - 6) has (6 - exponent) places after the point. The value times
    // 10^decimals, rounded, is q followed by `zeros` zeros.
    const int places = 6 - s.exponent;
    std::uint64_t q = 0;
    int zeros = 0;
    if (places > decimals) {
        const int drop = places - decimals;
        if (drop <= 8) {
            std::uint64_t p = 1;
            for (int k = 0; k < drop; ++k) {
                p *= 10;
            }
            q = static_cast<std::uint64_t>(s.digits) / p;
            if (static_cast<std::uint64_t>(s.digits) % p >= p / 2) {
                ++q;  // half away from zero
            }
        }
    } else {
        q = static_cast<std::uint64_t>(s.digits);
        zeros = q == 0 ? 0 : decimals - places;
    }
    const bool zero = q == 0;
    char q_text[24];
    char* const q_end = q_text + sizeof q_text;
    const char* const q_first = digits_before(q_end, q);
    const auto q_digits = static_cast<int>(q_end - q_first);
    const int scaled_length = q_digits + zeros;
    // No digit before the point when the magnitude is below 1, no sign on a value that is 0.
    const int whole = zero ? 0 : std::max(scaled_length - decimals, 0);
    const bool sign = s.negative && !zero;
    const int length = (sign ? 1 : 0) + whole + 1 + decimals;
    if (length > width) {
        return std::string(static_cast<std::size_t>(width), '*');
    }
    auto scaled_digit = [&](int k) { return k < q_digits ? q_first[k] : '0'; };
    std::string text(static_cast<std::size_t>(width), ' ');
    char* out = text.data() + (width - length);
    if (sign) {
        *out++ = '-';
    }
    for (int k = 0; k < whole; ++k) {
        *out++ = scaled_digit(k);
    }
    *out++ = '.';
    const int fraction_digits = std::min(scaled_length, decimals);
    for (int k = fraction_digits; k < decimals; ++k) {
        *out++ = '0';
    }
    for (int k = scaled_length - fraction_digits; k < scaled_length; ++k) {
        *out++ = scaled_digit(k);
    }
    return text;
}

}  // namespace

std::string batch_fixed(long double value, int width, int decimals) {
    assert(decimals >= 0);
    const Significant s = seven_digits(value);
    if (!s.finite) {
        return std::string(static_cast<std::size_t>(width), '*');
    }
    return fixed_text(s, decimals, width);
}

std::string free_form_real(long double value, int width) {
    const Significant s = seven_digits(value);
    if (!s.finite) {
        return std::string(static_cast<std::size_t>(width), '*');
    }
    if (s.digits != 0 && s.exponent >= 0 && s.exponent <= 6) {
        return fixed_text(s, 6, width);
    }
    // d.ddddddE+xx: at least two exponent digits, a single's and most extended values' fit.
    char text[32];
    char* out = text;
    if (s.negative && s.digits != 0) {
        *out++ = '-';
    }
    const auto digits = static_cast<std::uint64_t>(s.digits);
    char seven[8];
    char* seven_end = seven + 7;
    char* seven_first = digits_before(seven_end, digits);
    while (seven_first > seven) {
        *--seven_first = '0';  // 0 shows as 0000000
    }
    *out++ = seven[0];
    *out++ = '.';
    for (int k = 1; k < 7; ++k) {
        *out++ = seven[k];
    }
    const int exponent = s.digits == 0 ? 0 : s.exponent;
    *out++ = 'E';
    *out++ = exponent < 0 ? '-' : '+';
    const auto magnitude = static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent);
    if (magnitude < 10) {
        *out++ = '0';
    }
    char tail[8];
    char* tail_end = tail + sizeof tail;
    for (const char* c = digits_before(tail_end, magnitude); c < tail_end; ++c) {
        *out++ = *c;
    }
    const int length = static_cast<int>(out - text);
    // Right-aligned; a longer text is kept whole: never cut a number.
    std::string aligned(static_cast<std::size_t>(std::max(width - length, 0)), ' ');
    aligned.append(text, static_cast<std::size_t>(length));
    return aligned;
}

std::string integer_form(std::int64_t value, int width) {
    const std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) >= width) {
        return text;  // a count beyond the field widens it: never cut or hide a number
    }
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

}  // namespace wendak16::contour
