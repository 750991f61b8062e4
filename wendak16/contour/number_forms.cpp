// The number forms of the batch program: 7 significant digits, no leading 0, "*" when too wide.
#include "wendak16/contour/number_forms.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace wendak16::contour {

namespace {

// |value| as 7 significant digits: magnitude = digits * 10^(exponent - 6), digits in
// 1,000,000..9,999,999; digits 0 for a zero value.
struct Significant {
    bool negative = false;
    std::int64_t digits = 0;
    int exponent = 0;
};

Significant seven_digits(long double value) {
    Significant s;
    s.negative = std::signbit(value);
    if (value == 0.0L) {
        return s;
    }
    // Enough digits that the eighth one is exact for any single or double.
    char text[128];
    std::snprintf(text, sizeof text, "%.60Le", std::fabs(value));
    std::int64_t digits = 0;
    int count = 0;
    int eighth = 0;
    const char* c = text;
    for (; *c != 'e'; ++c) {
        if (*c < '0' || *c > '9') {
            continue;
        }
        if (count < 7) {
            digits = digits * 10 + (*c - '0');
        } else if (count == 7) {
            eighth = *c - '0';
        }
        ++count;
    }
    s.exponent = std::atoi(c + 1);
    if (eighth >= 5) {
        ++digits;
        if (digits == 10'000'000) {
            digits = 1'000'000;
            ++s.exponent;
        }
    }
    s.digits = digits;
    return s;
}

std::string right_aligned(const std::string& text, int width) {
    if (static_cast<int>(text.size()) > width) {
        return std::string(static_cast<std::size_t>(width), '*');
    }
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// The 7 significant digits rounded to `decimals` places, without padding.
std::string fixed_text(const Significant& s, int decimals) {
    // digits * 10^(exponent - 6) has (6 - exponent) places after the point.
    const int places = 6 - s.exponent;
    std::string scaled;  // the rounded value times 10^decimals, as decimal digits
    if (places > decimals) {
        const int drop = places - decimals;
        std::int64_t q = 0;
        if (drop <= 8) {
            std::int64_t p = 1;
            for (int k = 0; k < drop; ++k) {
                p *= 10;
            }
            q = s.digits / p;
            if (s.digits % p >= p / 2) {
                ++q;  // half away from zero
            }
        }
        scaled = std::to_string(q);
    } else {
        scaled = std::to_string(s.digits) + std::string(static_cast<std::size_t>(decimals - places), '0');
    }
    const bool zero = scaled.find_first_not_of('0') == std::string::npos;
    if (static_cast<int>(scaled.size()) < decimals) {
        scaled.insert(0, static_cast<std::size_t>(decimals) - scaled.size(), '0');
    }
    std::string whole = scaled.substr(0, scaled.size() - static_cast<std::size_t>(decimals));
    const std::string fraction = scaled.substr(whole.size());
    if (whole.find_first_not_of('0') == std::string::npos) {
        whole.clear();  // no 0 before the point
    } else {
        whole.erase(0, whole.find_first_not_of('0'));
    }
    std::string text;
    if (s.negative && !zero) {
        text += '-';
    }
    text += whole;
    text += '.';
    text += fraction;
    return text;
}

}  // namespace

std::string batch_fixed(long double value, int width, int decimals) {
    assert(decimals >= 0);
    return right_aligned(fixed_text(seven_digits(value), decimals), width);
}

std::string free_form_real(long double value, int width) {
    const Significant s = seven_digits(value);
    if (s.digits != 0 && s.exponent >= 0 && s.exponent <= 6) {
        return right_aligned(fixed_text(s, 6), width);
    }
    const std::string digits = s.digits == 0 ? std::string("0000000") : std::to_string(s.digits);
    const int exponent = s.digits == 0 ? 0 : s.exponent;
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    std::string text;
    if (s.negative && s.digits != 0) {
        text += '-';
    }
    text += digits[0];
    text += '.';
    text.append(digits, 1);
    text += tail;
    if (static_cast<int>(text.size()) > width) {
        return text;  // a single always fits the file's fields; never cut a number
    }
    return right_aligned(text, width);
}

std::string integer_form(std::int64_t value, int width) {
    return right_aligned(std::to_string(value), width);
}

}  // namespace wendak16::contour
