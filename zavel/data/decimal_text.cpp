// Decimal text to extended precision: the exact fast path, else std::from_chars.
#include "zavel/data/decimal_text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <system_error>

namespace zavel::data {
namespace {

// The powers of ten held exactly in extended precision: 10^k = 2^k 5^k, and 5^27 < 2^64.
constexpr int largest_exact_power = 27;

// Entry k holds 10^k. Each stored power is an exact product of the one before; the last pass also
// computes 10^28, which is no longer exact but is never stored.
constexpr std::array<long double, largest_exact_power + 1> exact_powers = [] {
    std::array<long double, largest_exact_power + 1> powers{};
    long double p = 1.0L;
    for (long double& power : powers) {
        power = p;
        p *= 10.0L;
    }
    return powers;
}();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Stopping early counts as failure: for "1.5x" the number ends before the x, so the result is
// nullopt, as it is for a value out of range.
std::optional<long double> by_from_chars(std::string_view text) {
    long double value = 0.0L;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// Gathers the digits into one integer and tracks the power of ten of its last digit: "-12.50"
// becomes 1250 with exponent -2, then 1250 / 100, negated. Every fallback hands over the whole
// original text, so nothing gathered so far affects it.
std::optional<long double> read_extended(std::string_view text) {
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    std::uint64_t digits = 0;
    int significant = 0;
    int exponent = 0;  // of the last digit taken
    bool any_digit = false;
    bool exact = true;
    const auto take = [&](char c, bool after_point) {
        any_digit = true;
        // Leading zeros use up none of the 19 places but still shift the exponent: "0.0012" gives
        // digits 12 and exponent -4.
        if (significant == 0 && c == '0') {
            if (after_point) --exponent;
            return;
        }
        // A 20th digit could overflow 64 bits, so it is dropped and the text marked for
        // from_chars.
        if (significant == 19) {
            exact = false;
            return;
        }
        digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
        ++significant;
        if (after_point) --exponent;
    };
    while (i < text.size() && is_digit(text[i])) take(text[i++], false);
    // Text such as ".5" is left to from_chars to judge.
    if (!any_digit) return by_from_chars(text);
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) take(text[i++], true);
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
        int written = 0;
        bool any = false;
        while (i < text.size() && is_digit(text[i])) {
            any = true;
            // Stops growing at six digits so that the int cannot overflow, however long the
            // exponent is.
            if (written < 100000) written = written * 10 + (text[i] - '0');
            ++i;
        }
        // For "1e", from_chars stops before the e, which makes the result nullopt.
        if (!any) return by_from_chars(text);
        exponent += exponent_negative ? -written : written;
    }
    if (i != text.size() || !exact) return by_from_chars(text);
    // Comes before the range check, so "0e999" is plain zero; "-0" keeps its sign.
    if (significant == 0) return negative ? -0.0L : 0.0L;
    if (exponent < -largest_exact_power || exponent > largest_exact_power) return by_from_chars(text);
    // The integer has at most 19 digits, below 2^64: held exactly. One operation, one rounding.
    const auto whole = static_cast<long double>(digits);
    // Divides for negative exponents because 10^-k has no exact binary form, and multiplying by it
    // would round twice.
    const long double magnitude = exponent >= 0 ? whole * exact_powers[static_cast<std::size_t>(exponent)]
                                                : whole / exact_powers[static_cast<std::size_t>(-exponent)];
    return negative ? -magnitude : magnitude;
}

}  // namespace zavel::data
