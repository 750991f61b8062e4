// Jennrich-Turner ellipse: moments in extended precision, chi-square scaling, outline traced in singles.
#include "zavel/estimators/jennrich_turner.h"

#include <array>
#include <cassert>
#include <cmath>
#include <numbers>

#include "zavel/data/real_arrays.h"
#include "zavel/data/reals.h"
#include "zavel/platform/cell_screen.h"

namespace zavel::estimators {
namespace {

using data::to_single;

constexpr long double pi = std::numbers::pi_v<long double>;

// Chi-square values with 2 degrees of freedom, level index 1..7.
constexpr std::array<float, 7> chi_square_table = {2.77f, 4.61f, 5.99f, 7.38f, 9.21f, 10.6f, 13.8f};
constexpr int default_level = 3;

// The line written for an improper level index; byte 253 is the superscript two.
constexpr char improper_level_text[] = "Error - improper X\xFD input, confidence set to .05";

// Sample moments, each sum divided by n - 2.
struct Moments {
    long double mean_x = 0.0L;
    long double mean_y = 0.0L;
    long double s_xx = 0.0L;
    long double s_yy = 0.0L;
    long double s_xy = 0.0L;
};

Moments moments_of(std::uint32_t n, const data::PointArray& x, const data::PointArray& y) {
    assert(n >= 3 && n <= x.size() && n <= y.size());
    Moments m;
    m.mean_x = data::array_mean(n, x);
    m.mean_y = data::array_mean(n, y);
    for (std::size_t i = 1; i <= n; ++i) {
        const long double dx = x[i] - m.mean_x;
        const long double dy = y[i] - m.mean_y;
        m.s_xx += dx * dx;
        m.s_yy += dy * dy;
        m.s_xy += dy * dx;
    }
    const long double divisor = n - 2;
    m.s_xx /= divisor;
    m.s_yy /= divisor;
    m.s_xy /= divisor;
    return m;
}

// Square root of a quantity that is zero for fixes on one line and may then round below zero.
long double root_or_zero(long double v) { return v > 0.0L ? std::sqrt(v) : 0.0L; }

long double area_of(const Moments& m, float chi_square) {
    return root_or_zero(m.s_xx * m.s_yy - m.s_xy * m.s_xy) * pi * chi_square;
}

// Chi-square value of the level index; an improper index writes its line at the text cursor and
// gives level 3's value.
float jt_chi_square(int level) {
    if (level < 1 || level > 7) {
        platform::write_text(improper_level_text);
        platform::write_line_end();
        level = default_level;
    }
    return chi_square_table[static_cast<std::size_t>(level - 1)];
}

}  // namespace

long double jt_area(std::uint32_t n, int level, const data::PointArray& x, const data::PointArray& y) {
    const float chi_square = jt_chi_square(level);
    return area_of(moments_of(n, x, y), chi_square);
}

JtEllipse jt_ellipse(std::uint32_t n, int level, const data::PointArray& x, const data::PointArray& y) {
    const float chi_square = jt_chi_square(level);
    const Moments m = moments_of(n, x, y);
    JtEllipse e;
    e.mean_x = m.mean_x;
    e.mean_y = m.mean_y;
    e.area = area_of(m, chi_square);
    const long double spread = m.s_xx * m.s_yy;
    // With no spread along one axis the correlation is 0 / 0; call it 0.
    e.r = spread > 0.0L ? m.s_xy / std::sqrt(spread) : 0.0L;
    const long double d = std::sqrt((m.s_yy - m.s_xx) * (m.s_yy - m.s_xx) + 4.0L * m.s_xy * m.s_xy);
    e.semi_a = to_single(root_or_zero((m.s_yy + m.s_xx + d) * chi_square * 0.5L));
    // On one line the minor spread is zero, but s_yy + s_xx - d cancels to a rounding trace of
    // either sign; the determinant, zero on a line, decides it.
    const long double determinant = m.s_xx * m.s_yy - m.s_xy * m.s_xy;
    e.semi_b = determinant > 0.0L ? to_single(root_or_zero((m.s_yy + m.s_xx - d) * chi_square * 0.5L)) : 0.0f;
    const long double numerator = -2.0L * m.s_xy;
    const long double denominator = (m.s_yy - m.s_xx) - d;
    if (denominator != 0.0L) {
        e.angle = to_single(std::atan(numerator / denominator));
    } else if (numerator != 0.0L) {
        // s_xy too small to show in d: the major axis is as good as north-south, taken on the side
        // the quotient approaches (its denominator is never above zero).
        e.angle = to_single(std::copysign(pi / 2.0L, -numerator));
    } else {
        // s_xy = 0 with s_yy >= s_xx: the major axis lies north-south, or any direction is a major
        // axis (equal spreads) and east is taken.
        e.angle = to_single(m.s_yy > m.s_xx ? pi / 2.0L : 0.0L);
    }
    return e;
}

void jt_outline(std::uint32_t& n, data::PointArray& x, data::PointArray& y, int choice) {
    const int level = 4 - choice;
    // The ellipse is computed from private copies before the caller's arrays are overwritten.
    data::PointArray copy_x;
    data::PointArray copy_y;
    data::copy_array(x, copy_x, n);
    data::copy_array(y, copy_y, n);
    const JtEllipse e = jt_ellipse(n, level, copy_x, copy_y);

    // Step, parameter, sine and cosine are held as singles; the step of 2 pi / 50 takes the 101
    // points twice round the ellipse.
    const float step = to_single(2.0L * pi / 50.0L);
    const float s = to_single(std::sin(static_cast<long double>(e.angle)));
    const float c = to_single(std::cos(static_cast<long double>(e.angle)));
    const float centre_x = to_single(e.mean_x);
    const float centre_y = to_single(e.mean_y);
    float t = 0.0f;
    for (std::size_t k = 1; k <= jt_outline_points; ++k) {
        if (k > 1) t = to_single(static_cast<long double>(t) + step);
        const float u = to_single(std::cos(static_cast<long double>(t)) * e.semi_a);
        const float v = to_single(std::sin(static_cast<long double>(t)) * e.semi_b);
        const float rotated_x = to_single(static_cast<long double>(u) * c - static_cast<long double>(v) * s);
        const float rotated_y = to_single(static_cast<long double>(v) * c + static_cast<long double>(u) * s);
        x[k] = to_single(static_cast<long double>(rotated_x) + centre_x);
        y[k] = to_single(static_cast<long double>(rotated_y) + centre_y);
    }
    n = jt_outline_points;
}

}  // namespace zavel::estimators
