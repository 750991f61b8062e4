// Tests of the Jennrich-Turner ellipse: area, axes and direction against moments computed here, the
// improper level line, and the traced outline.
#include "zavel/estimators/jennrich_turner.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "zavel/data/point_array.h"
#include "zavel/platform/cell_screen.h"

namespace zavel::estimators {
namespace {

constexpr long double pi = std::numbers::pi_v<long double>;

// Chi-square values with 2 degrees of freedom for confidence 0.75 ... 0.999, as printed tables give them.
constexpr std::array<float, 7> chi_square = {2.77f, 4.61f, 5.99f, 7.38f, 9.21f, 10.6f, 13.8f};

struct Fix {
    float x;
    float y;
};

struct Fixes {
    std::uint32_t n = 0;
    data::PointArray x;
    data::PointArray y;
};

Fixes make_fixes(const std::vector<Fix>& list) {
    Fixes f;
    f.n = static_cast<std::uint16_t>(list.size());
    for (std::size_t i = 1; i <= f.n; ++i) {
        f.x[i] = list[i - 1].x;
        f.y[i] = list[i - 1].y;
    }
    return f;
}

// Covariance by the one-pass sums of squares and products, divided by n - 2.
struct Covariance {
    long double mean_x, mean_y, s_xx, s_yy, s_xy;
};

Covariance covariance_of(const Fixes& f) {
    long double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 1; i <= f.n; ++i) {
        const long double x = f.x[i];
        const long double y = f.y[i];
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    const long double n = f.n;
    return {sx / n, sy / n, (sxx - sx * sx / n) / (n - 2), (syy - sy * sy / n) / (n - 2),
            (sxy - sx * sy / n) / (n - 2)};
}

double as_double(long double v) { return static_cast<double>(v); }

// A scattered, tilted cloud with no symmetry.
const std::vector<Fix> tilted_cloud = {{12, 7},  {15, 11}, {9, 4},   {20, 14}, {17, 9}, {11, 10},
                                       {23, 18}, {14, 6},  {19, 16}, {8, 8},   {16, 13}, {21, 12}};

TEST(JtArea, MatchesTheCovarianceFormulaAtEveryLevel) {
    const Fixes f = make_fixes(tilted_cloud);
    const Covariance c = covariance_of(f);
    const long double det = c.s_xx * c.s_yy - c.s_xy * c.s_xy;
    for (int level = 1; level <= 7; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const long double expected = pi * chi_square[static_cast<std::size_t>(level - 1)] * std::sqrt(det);
        // Two ways of summing in extended precision agree far below single rounding.
        EXPECT_NEAR(as_double(jt_area(f.n, level, f.x, f.y)), as_double(expected), as_double(expected) * 1e-12);
        EXPECT_NEAR(as_double(jt_ellipse(f.n, level, f.x, f.y).area), as_double(expected),
                    as_double(expected) * 1e-12);
    }
}

TEST(JtArea, ScalesWithTheChiSquareValue) {
    const Fixes f = make_fixes(tilted_cloud);
    const long double base = jt_area(f.n, 3, f.x, f.y);
    const JtEllipse base_ellipse = jt_ellipse(f.n, 3, f.x, f.y);
    for (int level = 1; level <= 7; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const long double ratio = static_cast<long double>(chi_square[static_cast<std::size_t>(level - 1)]) / 5.99f;
        // Only the final products differ: a few units of extended rounding.
        EXPECT_NEAR(as_double(jt_area(f.n, level, f.x, f.y) / base), as_double(ratio), 1e-15);
        // Semi-axes are singles and scale with the square root.
        const JtEllipse e = jt_ellipse(f.n, level, f.x, f.y);
        EXPECT_FLOAT_EQ(e.semi_a, static_cast<float>(base_ellipse.semi_a * std::sqrt(ratio)));
        EXPECT_FLOAT_EQ(e.semi_b, static_cast<float>(base_ellipse.semi_b * std::sqrt(ratio)));
    }
    EXPECT_NEAR(as_double(jt_area(f.n, 1, f.x, f.y) / base), 2.77 / 5.99, 1e-7);
}

TEST(JtEllipse, AxesAndDirectionAreTheCovarianceEigenvectors) {
    const Fixes f = make_fixes(tilted_cloud);
    const Covariance c = covariance_of(f);
    const JtEllipse e = jt_ellipse(f.n, 3, f.x, f.y);
    const long double chi = chi_square[2];
    EXPECT_NEAR(as_double(e.mean_x), as_double(c.mean_x), 1e-15);
    EXPECT_NEAR(as_double(e.mean_y), as_double(c.mean_y), 1e-15);
    EXPECT_NEAR(as_double(e.r), as_double(c.s_xy / std::sqrt(c.s_xx * c.s_yy)), 1e-15);
    // Trace and determinant of the covariance times chi-square: sums and products of the squared axes.
    const long double a2 = static_cast<long double>(e.semi_a) * e.semi_a;
    const long double b2 = static_cast<long double>(e.semi_b) * e.semi_b;
    // The axes are singles: relative 2^-23 on each square.
    EXPECT_NEAR(as_double(a2 + b2), as_double(chi * (c.s_xx + c.s_yy)), as_double(chi * (c.s_xx + c.s_yy)) * 3e-7);
    const long double det = c.s_xx * c.s_yy - c.s_xy * c.s_xy;
    EXPECT_NEAR(as_double(a2 * b2), as_double(chi * chi * det), as_double(chi * chi * det) * 5e-7);
    EXPECT_GT(e.semi_a, e.semi_b);
    // (cos angle, sin angle) is the eigenvector of the larger eigenvalue a2 / chi.
    const long double vx = std::cos(static_cast<long double>(e.angle));
    const long double vy = std::sin(static_cast<long double>(e.angle));
    const long double lambda = a2 / chi;
    EXPECT_NEAR(as_double(c.s_xx * vx + c.s_xy * vy), as_double(lambda * vx), as_double(lambda) * 1e-6);
    EXPECT_NEAR(as_double(c.s_xy * vx + c.s_yy * vy), as_double(lambda * vy), as_double(lambda) * 1e-6);
    EXPECT_GT(e.angle, -std::numbers::pi_v<float> / 2);
    EXPECT_LT(e.angle, std::numbers::pi_v<float> / 2);
}

// Each fix on an axis through the centre: s_xy is exactly 0.
const std::vector<Fix> cross_wide = {{-6, 0}, {6, 0}, {0, -2}, {0, 2}, {0, 0}, {-3, 0}, {3, 0}};
const std::vector<Fix> cross_tall = {{0, -6}, {0, 6}, {-2, 0}, {2, 0}, {0, 0}, {0, -3}, {0, 3}};

TEST(JtEllipse, AxisAlignedSpreads) {
    // s_xx = 90 / 5 = 18, s_yy = 8 / 5 = 1.6 for the wide cross; the tall one swaps them.
    struct AxisCase {
        const char* name;
        const std::vector<Fix>* fixes;
        float angle;
        long double major, minor;
    };
    const AxisCase cases[] = {
        {"wide: major axis east", &cross_wide, 0.0f, 18.0L, 1.6L},
        {"tall: major axis north", &cross_tall, static_cast<float>(pi / 2), 18.0L, 1.6L},
        {"square: equal spreads, east taken", nullptr, 0.0f, 1.0L, 1.0L},
    };
    const std::vector<Fix> square = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Fixes f = make_fixes(c.fixes ? *c.fixes : square);
        const JtEllipse e = jt_ellipse(f.n, 3, f.x, f.y);
        EXPECT_EQ(e.angle, c.angle);
        EXPECT_EQ(e.r, 0.0L);
        EXPECT_FLOAT_EQ(e.semi_a, static_cast<float>(std::sqrt(c.major * chi_square[2])));
        EXPECT_FLOAT_EQ(e.semi_b, static_cast<float>(std::sqrt(c.minor * chi_square[2])));
    }
}

TEST(JtEllipse, FixesAlongADiagonal) {
    // easting = northing with a small scatter across the line, and the mirror image easting = -northing.
    struct DiagonalCase {
        const char* name;
        float sign;
        bool symmetric;  // every fix has its mirror across the line
        double angle_tolerance;
    };
    const DiagonalCase cases[] = {
        // Mirrored scatter: s_xx = s_yy, so the axis is the diagonal up to the arctangent's rounding.
        {"rising, mirrored scatter", 1.0f, true, 1e-6},
        {"falling, mirrored scatter", -1.0f, true, 1e-6},
        // Alternating scatter correlates a little with the position along the line.
        {"rising, alternating scatter", 1.0f, false, 2e-3},
        {"falling, alternating scatter", -1.0f, false, 2e-3},
    };
    for (const DiagonalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Fix> list;
        for (int i = 1; i <= 40; ++i) {
            const float along = static_cast<float>(i);
            const float scatter = (i % 2 == 0) ? 0.3f : -0.3f;
            list.push_back({along + scatter, c.sign * (along - scatter)});
            if (c.symmetric) list.push_back({along - scatter, c.sign * (along + scatter)});
        }
        const Fixes f = make_fixes(list);
        const JtEllipse e = jt_ellipse(f.n, 3, f.x, f.y);
        EXPECT_NEAR(e.angle, static_cast<double>(c.sign) * std::numbers::pi / 4, c.angle_tolerance);
        // Spread along the line about 133, across it 0.09 (times 2 in the sums): r = 0.9986.
        EXPECT_NEAR(as_double(e.r), static_cast<double>(c.sign), 2e-3);
        EXPECT_GT(e.semi_a, 20.0f * e.semi_b);
    }
}

TEST(JtEllipse, FixesOnOneLineGiveZeroAreaAndMinorAxis) {
    struct LineCase {
        const char* name;
        std::vector<Fix> fixes;
        float angle;         // expected direction of the line
        bool correlation_1;  // r is 1 (a sloping line) rather than undefined and 0
    };
    const LineCase cases[] = {
        {"sloping line y = 2x + 1", {{0, 1}, {1, 3}, {2, 5}, {3, 7}, {4, 9}, {5, 11}, {6, 13}},
         static_cast<float>(std::atan(2.0L)), true},
        {"sloping line with grid-reference values",
         {{500001, 4000003}, {500002, 4000006}, {500003, 4000009}, {500004, 4000012}, {500005, 4000015}},
         static_cast<float>(std::atan(3.0L)), true},
        {"horizontal line", {{0, 4}, {2, 4}, {5, 4}, {9, 4}, {10, 4}}, 0.0f, false},
        {"vertical line", {{3, 0}, {3, 2}, {3, 5}, {3, 9}, {3, 10}}, static_cast<float>(pi / 2), false},
        {"all fixes at one place", {{7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}}, 0.0f, false},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Fixes f = make_fixes(c.fixes);
        const long double area = jt_area(f.n, 3, f.x, f.y);
        const JtEllipse e = jt_ellipse(f.n, 3, f.x, f.y);
        EXPECT_EQ(area, 0.0L);
        EXPECT_EQ(e.area, 0.0L);
        EXPECT_EQ(e.semi_b, 0.0f);
        EXPECT_FALSE(std::isnan(e.r));
        EXPECT_FALSE(std::isnan(e.semi_a));
        // The angle is a single from an extended arctangent.
        EXPECT_NEAR(e.angle, c.angle, 1e-6);
        if (c.correlation_1) {
            EXPECT_NEAR(as_double(e.r), 1.0, 1e-9);
            // The spread along the line: semi_a^2 / chi = s_xx + s_yy.
            const Covariance cov = covariance_of(f);
            EXPECT_FLOAT_EQ(e.semi_a, static_cast<float>(std::sqrt((cov.s_xx + cov.s_yy) * chi_square[2])));
        } else {
            EXPECT_EQ(e.r, 0.0L);
        }
    }
}

// Row 1 of the text screen as characters.
std::string screen_row(int row) {
    std::string s;
    const platform::VideoBuffer& buffer = platform::video_buffer();
    for (int col = 1; col <= platform::screen_columns; ++col)
        s += static_cast<char>(buffer[static_cast<std::size_t>((col - 1) * 2 + (row - 1) * 160)]);
    return s;
}

TEST(JtLevel, ImproperLevelWritesTheLineAndUsesLevelThree) {
    constexpr std::string_view line = "Error - improper X\xFD input, confidence set to .05";
    const Fixes f = make_fixes(tilted_cloud);
    const long double level_3_area = jt_area(f.n, 3, f.x, f.y);
    const JtEllipse level_3 = jt_ellipse(f.n, 3, f.x, f.y);
    for (const int level : {0, 8, -1, 200}) {
        SCOPED_TRACE("level " + std::to_string(level));
        platform::reset_screen();
        EXPECT_EQ(jt_area(f.n, level, f.x, f.y), level_3_area);
        EXPECT_EQ(screen_row(1).substr(0, line.size()), line);
        EXPECT_EQ(platform::where_x(), 1);
        EXPECT_EQ(platform::where_y(), 2);

        const JtEllipse e = jt_ellipse(f.n, level, f.x, f.y);
        EXPECT_EQ(screen_row(2).substr(0, line.size()), line);
        EXPECT_EQ(platform::where_y(), 3);
        EXPECT_EQ(e.area, level_3.area);
        EXPECT_EQ(e.semi_a, level_3.semi_a);
        EXPECT_EQ(e.semi_b, level_3.semi_b);
    }
    // A proper level writes nothing.
    platform::reset_screen();
    for (int level = 1; level <= 7; ++level) {
        jt_area(f.n, level, f.x, f.y);
        jt_ellipse(f.n, level, f.x, f.y);
    }
    EXPECT_EQ(screen_row(1), std::string(platform::screen_columns, '\0'));
    EXPECT_EQ(platform::where_x(), 1);
    EXPECT_EQ(platform::where_y(), 1);
    platform::reset_screen();
}

// Distance of an outline point from the ellipse, measured as | (u/a)^2 + (v/b)^2 - 1 |.
long double off_ellipse(const JtEllipse& e, float x, float y) {
    const long double dx = x - e.mean_x;
    const long double dy = y - e.mean_y;
    const long double c = std::cos(static_cast<long double>(e.angle));
    const long double s = std::sin(static_cast<long double>(e.angle));
    const long double u = (dx * c + dy * s) / e.semi_a;
    const long double v = (-dx * s + dy * c) / e.semi_b;
    return std::fabs(u * u + v * v - 1.0L);
}

TEST(JtOutline, HundredAndOnePointsTwiceRound) {
    struct OutlineCase {
        const char* name;
        std::vector<Fix> fixes;
    };
    std::vector<Fix> many;
    for (std::size_t i = 0; i < data::max_points; ++i) {
        const float k = static_cast<float>(i);
        many.push_back({k * 0.37f + static_cast<float>(i % 17), k * 0.11f - static_cast<float>(i % 29)});
    }
    std::vector<Fix> grid_reference;
    for (const Fix& fix : tilted_cloud) grid_reference.push_back({fix.x * 40 + 512000, fix.y * 30 + 4123000});
    const OutlineCase cases[] = {
        {"five fixes", {{0, 0}, {10, 2}, {4, 9}, {8, 7}, {1, 5}}},
        {"tilted cloud", tilted_cloud},
        {"grid-reference values", grid_reference},
        {"largest set", many},
    };
    for (const OutlineCase& c : cases) {
        for (int choice = 1; choice <= 3; ++choice) {
            SCOPED_TRACE(std::string(c.name) + ", choice " + std::to_string(choice));
            Fixes f = make_fixes(c.fixes);
            const Fixes original = f;
            const JtEllipse e = jt_ellipse(original.n, 4 - choice, original.x, original.y);
            jt_outline(f.n, f.x, f.y, choice);
            EXPECT_EQ(f.n, 101);
            // Behind the outline the fixes are left as they were.
            for (std::size_t i = 102; i <= original.n; ++i) {
                ASSERT_EQ(f.x[i], original.x[i]);
                ASSERT_EQ(f.y[i], original.y[i]);
            }
            // Rounding of the coordinates (singles at the centre's magnitude) and of the parameter,
            // whose 50 single additions drift by up to about 1e-5 radians.
            const double coordinate_ulp =
                std::ldexp(1.0, std::ilogb(std::fabs(as_double(e.mean_x)) + static_cast<double>(e.semi_a) + 1.0) - 23);
            const double tolerance = 2e-5 * static_cast<double>(e.semi_a) + 4 * coordinate_ulp;
            EXPECT_NEAR(f.x[51], f.x[1], tolerance);
            EXPECT_NEAR(f.y[51], f.y[1], tolerance);
            EXPECT_NEAR(f.x[101], f.x[1], tolerance);
            EXPECT_NEAR(f.y[101], f.y[1], tolerance);
            // Entry 1 is the end of semi_a; entries follow the parametric ellipse.
            for (std::size_t k = 1; k <= 101; ++k) {
                const long double t = 2.0L * pi * static_cast<long double>(k - 1) / 50.0L;
                const long double ca = std::cos(static_cast<long double>(e.angle));
                const long double sa = std::sin(static_cast<long double>(e.angle));
                const long double u = std::cos(t) * e.semi_a;
                const long double v = std::sin(t) * e.semi_b;
                ASSERT_NEAR(f.x[k], as_double(e.mean_x + u * ca - v * sa), tolerance) << "entry " << k;
                ASSERT_NEAR(f.y[k], as_double(e.mean_y + v * ca + u * sa), tolerance) << "entry " << k;
            }
            // The centre's magnitude limits how close the singles can come to the curve.
            const long double on_curve = 1e-4L + 8.0L * coordinate_ulp / e.semi_b;
            for (std::size_t k = 1; k <= 101; ++k)
                EXPECT_LT(off_ellipse(e, f.x[k], f.y[k]), on_curve) << "entry " << k;
        }
    }
}

TEST(JtOutline, ChoiceOneIsTheLargestEllipse) {
    // The outline's widest point from the centre is semi_a of level 4 - choice.
    const Fixes original = make_fixes(tilted_cloud);
    const Covariance c = covariance_of(original);
    const long double d = std::sqrt((c.s_yy - c.s_xx) * (c.s_yy - c.s_xx) + 4 * c.s_xy * c.s_xy);
    const long double largest_eigenvalue = (c.s_xx + c.s_yy + d) / 2;
    for (int choice = 1; choice <= 3; ++choice) {
        SCOPED_TRACE("choice " + std::to_string(choice));
        Fixes f = original;
        jt_outline(f.n, f.x, f.y, choice);
        long double widest = 0;
        for (std::size_t k = 1; k <= 101; ++k)
            widest = std::max(widest, std::hypot(f.x[k] - c.mean_x, f.y[k] - c.mean_y));
        const long double expected =
            std::sqrt(largest_eigenvalue * chi_square[static_cast<std::size_t>(3 - choice)]);
        // Entry 1 lies at the end of the major axis; singles give relative 1e-6.
        EXPECT_NEAR(as_double(widest), as_double(expected), as_double(expected) * 1e-6);
    }
}

}  // namespace
}  // namespace zavel::estimators
