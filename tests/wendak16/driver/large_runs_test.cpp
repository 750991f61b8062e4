// Runs above the default fix limit: the raised limit, the estimate against its direct evaluation,
// 20,000 fixes through the real program, the same bytes on one thread and many, and the fast
// arithmetic against the extended one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/wendak16/support/collar_tracks.h"
#include "tests/wendak16/support/direct_estimate.h"
#include "tests/wendak16/support/files.h"
#include "wendak16/contour/areas.h"
#include "wendak16/contour/levels.h"
#include "wendak16/driver/batch_run.h"
#include "wendak16/driver/inputs.h"
#include "wendak16/kernel/engine.h"

namespace wendak16::driver {
namespace {

namespace fs = std::filesystem;
using wendak16::test_support::read_file;
using wendak16::test_support::write_file;

// This array, the typed answers and the file suffixes below run in parallel, highest level first.
// The tests index them together, so index 3 is level 0.5 and file .050, and the nesting test
// relies on index k - 1 being the next higher level.
constexpr float standard_levels[] = {0.95f, 0.9f, 0.75f, 0.5f, 0.2f};
const char* const level_answers = "5\n0.95 0.9 0.75 0.5 0.2\n";
const char* const level_suffixes[] = {".095", ".090", ".075", ".050", ".020"};

// A clock that stands still keeps the in-process runs free of wall time.
std::int64_t still_clock() { return 0; }

// Gives the kernel and contour calls made directly by the tests the hooks they require, while
// reporting nothing and reading no clock.
class NoHooks : public kernel::RunHooks {
public:
    std::int64_t stage_start() override { return 0; }
    void stage_report(std::int64_t, std::string_view) override {}
    void write_line(std::string_view) override {}
};

// A scratch directory entered for the test.
class LargeRuns : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        // The process id and the test name keep test processes running side by side out of each
        // other's directories. The tests then use bare file names, which resolve here because
        // SetUp makes this the current directory.
        dir_ = fs::temp_directory_path() / (std::string("wendak16_large_") + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        // Step out first, so that the directory being deleted is no longer the current one.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    fs::path old_;
    fs::path dir_;
};

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Runs the batch inside the test process, with the answers as its console input. Data and contour
// files go by relative names, so they land in the current directory.
RunResult run_in_process(const std::string& answers, const RunOptions& options) {
    std::istringstream in(answers);
    std::ostringstream out;
    std::ostringstream err;
    Console console(in, out, err);
    const int status = run_batch(console, std::nullopt, still_clock, options);
    return {status, out.str(), err.str()};
}

// The real program in directory `dir` with the environment settings `env`; the exit status.
int run_program(const fs::path& dir, const std::string& env, const std::string& arguments, const std::string& answers) {
    write_file(dir / "answers.txt", answers);
    // The setting stands before the executable, so the shell applies it to this one command only,
    // and an empty one changes nothing. The arguments are left unquoted on purpose of splitting:
    // "--max-fixes 2600" reaches the program as two words.
    const std::string command = "cd '" + dir.string() + "' && " + env + " '" WENDAK16_EXE "' " + arguments +
                                " < answers.txt > console.out 2> errors.out";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code. A program ended by a signal gives -1,
    // which matches none of the statuses the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One contour file: the header's level, count and area, and the rings of its polygons.
struct ContourFile {
    float level = 0.0f;
    int fix_count = 0;
    double area = 0.0;
    std::vector<std::vector<std::pair<double, double>>> rings;
};

// Expects the file name on the first line, then the header, one "first, last" line per polygon,
// the points of all polygons in one run, and " done". A file of fewer than three lines records a
// failure and returns the default values.
ContourFile parse_contour_file(const fs::path& path) {
    std::istringstream in(read_file(path));
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    ContourFile c;
    EXPECT_GE(lines.size(), 3u) << path;
    if (lines.size() < 3) return c;
    EXPECT_EQ(lines.back(), " done") << path;
    char comma = 0;
    int polygons = 0;
    std::istringstream head(lines[1]);
    head >> c.level >> comma >> std::ws;
    std::string ratio;
    // The ratio is taken as text up to its comma, so whatever stands there cannot put the stream
    // in a failed state before the count, the polygon number and the area are read.
    std::getline(head, ratio, ',');
    head >> c.fix_count >> comma >> polygons >> comma >> c.area;
    std::vector<std::pair<int, int>> spans;
    for (int m = 0; m < polygons; ++m) {
        std::istringstream span(lines[static_cast<std::size_t>(2 + m)]);
        int first = 0;
        int last = 0;
        span >> first >> comma >> last;
        spans.emplace_back(first, last);
    }
    std::vector<std::pair<double, double>> points;
    // The bound k + 1 leaves out the closing " done" line.
    for (std::size_t k = static_cast<std::size_t>(2 + polygons); k + 1 < lines.size(); ++k) {
        std::istringstream point(lines[k]);
        double x = 0.0;
        double y = 0.0;
        point >> x >> comma >> y;
        points.emplace_back(x, y);
    }
    for (const auto& [first, last] : spans) {
        // Spans count points from 1 and include both ends. Spans 1 to 5 and 6 to 9 become the
        // half-open ranges 0 to 5 and 5 to 9, so the first ring gets five points and the second
        // four.
        c.rings.emplace_back(points.begin() + first - 1, points.begin() + last);
    }
    return c;
}

// Signed area: positive for a counterclockwise ring, negative for a clockwise one. The unit square
// (0,0), (1,0), (1,1), (0,1) sums to 2 and gives 1. The index wraps to close the ring, and a last
// point that repeats the first adds nothing. Callers use the sign to tell outer rings from holes.
double shoelace(const std::vector<std::pair<double, double>>& ring) {
    double s = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& [x0, y0] = ring[i];
        const auto& [x1, y1] = ring[(i + 1) % ring.size()];
        s += (x0 - x1) * (y0 + y1);
    }
    return s / 2.0;
}

bool inside(const std::vector<std::pair<double, double>>& ring, std::pair<double, double> p) {
    bool in = false;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& [x0, y0] = ring[i];
        const auto& [x1, y1] = ring[(i + 1) % ring.size()];
        // Counts edges crossed by a ray going right from p; an odd number means inside. Comparing
        // both ends with the same strict test counts a shared vertex once and skips level edges,
        // so y1 - y0 is never zero in the division.
        if ((y0 > p.second) != (y1 > p.second) && p.first < x0 + (p.second - y0) * (x1 - x0) / (y1 - y0)) {
            in = !in;
        }
    }
    return in;
}

// Area of the convex hull (monotone chain).
double hull_area(std::vector<std::pair<double, double>> p) {
    std::sort(p.begin(), p.end());
    // The sort puts equal points side by side, which std::unique needs.
    p.erase(std::unique(p.begin(), p.end()), p.end());
    auto cross = [](auto o, auto a, auto b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    std::vector<std::pair<double, double>> h(2 * p.size());
    std::size_t k = 0;
    // Builds the lower chain from left to right. A cross product of zero or less means no left
    // turn, so points on a straight line are dropped as well.
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // Builds the upper chain from right to left. Starting t at k + 1 keeps this pass from popping
    // the finished lower chain. The points must not be empty, because the index starts at p.size()
    // - 1.
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    // The upper chain ends on the point the lower one began with, so that repeat is cut off.
    h.resize(k - 1);
    return shoelace(h);  // counterclockwise
}

std::vector<std::pair<double, double>> fixes_of(const std::vector<synthetic::TrackFix>& tracks) {
    std::vector<std::pair<double, double>> out;
    for (const auto& f : tracks) {
        // Rounded to float, as the arithmetic test does when it appends fixes to the engine's
        // store.
        out.emplace_back(static_cast<float>(f.easting), static_cast<float>(f.northing));
    }
    return out;
}

// Takes 3000 fixes past the default limit of 2500, then requires the batch run's files to equal,
// byte for byte, those contoured from the direct estimate.
TEST_F(LargeRuns, ARaisedLimitLoadsTheFileAndGivesTheDirectEstimate) {
    const auto tracks = synthetic::collar_tracks(6, 3000, 21);
    write_file("BIG.DAT", synthetic::points_text(tracks));

    // The default limit refuses the file as before.
    const RunResult refused = run_in_process("BIG.DAT\n" + std::string(level_answers), {});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, " Name of input file? Too many points in file\r\n");

    auto loaded = std::make_unique<kernel::FixStore>();
    EXPECT_EQ(read_fixes("BIG.DAT", *loaded, 3000).status, InputStatus::ok);
    EXPECT_EQ(loaded->fix_count, 3000);
    // The limit is inclusive: 3000 passes and 2999 fails. Reading again into the same store must
    // replace its contents, since the count has to be 3000 afterwards and not a sum.
    EXPECT_EQ(read_fixes("BIG.DAT", *loaded, 2999).status, InputStatus::too_many);
    ASSERT_EQ(read_fixes("BIG.DAT", *loaded, 5000).status, InputStatus::ok);
    ASSERT_EQ(loaded->fix_count, 3000);
    std::istringstream text(synthetic::points_text(tracks));
    // The store's fixes are numbered from 1. Exact comparison is right here because the expected
    // values are floats parsed from the same text.
    for (int i = 1; i <= 3000; ++i) {
        float x = 0.0f;
        float y = 0.0f;
        text >> x >> y;
        ASSERT_EQ(loaded->fix_x[i], x);
        ASSERT_EQ(loaded->fix_y[i], y);
    }

    RunOptions raised;
    raised.max_fixes = 5000;
    const RunResult run = run_in_process("BIG.DAT\n" + std::string(level_answers), raised);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(" Run completed\r\n"), std::string::npos);

    // The same fixes estimated directly, stage by stage in double precision, then contoured.
    fs::create_directory("direct");
    fs::copy_file("BIG.DAT", "direct/BIG.DAT");
    // The direct run writes under the same names as the batch run, so it works in its own
    // directory and leaves the files to be compared intact.
    fs::current_path("direct");
    auto state = std::make_unique<kernel::EngineState>();
    state->fixes = *loaded;
    kernel::direct::direct_estimate<double>(*state);
    contour::FileList list;
    ASSERT_TRUE(list.create("akfiles.lst"));
    auto work = std::make_unique<contour::ContourWork>(contour::grid_contour_capacity());
    NoHooks hooks;
    const contour::LevelsOutcome outcome =
        contour::contour_all_levels(standard_levels, "BIG.DAT", state->summary.schoener_ratio, state->densities,
                                    state->grid, true, state->window, *work, list, hooks);
    ASSERT_EQ(outcome.status, contour::LevelsStatus::done);
    std::string failed;
    ASSERT_EQ(list.commit(failed), contour::FileList::CommitStatus::committed) << failed;
    // Back to the scratch directory, because the paths compared below are relative to it.
    fs::current_path(dir_);
    EXPECT_EQ(read_file("akfiles.lst"), read_file("direct/akfiles.lst"));
    for (const char* suffix : level_suffixes) {
        SCOPED_TRACE(suffix);
        const std::string produced = read_file(std::string("BIG") + suffix);
        // Without this check, two empty results would count as equal.
        ASSERT_FALSE(produced.empty());
        EXPECT_TRUE(produced == read_file(std::string("direct/BIG") + suffix));
        EXPECT_EQ(parse_contour_file(std::string("BIG") + suffix).fix_count, 3000);
    }
}

// The file holds 2600 fixes, so the limits tried are the default, exactly enough, more than enough
// and one too few.
TEST_F(LargeRuns, TheFixLimitOptionTakesAWholeNumberInEitherForm) {
    write_file("F.DAT", synthetic::points_text(synthetic::collar_tracks(2, 2600, 24)));
    const std::string answers = "F.DAT\n1\n0.5\n";
    EXPECT_EQ(run_program(dir_, "", "", answers), 1);
    EXPECT_EQ(read_file("console.out"), " Name of input file? Too many points in file\r\n");
    for (const char* good : {"--max-fixes 2600", "--max-fixes=5000"}) {
        SCOPED_TRACE(good);
        EXPECT_EQ(run_program(dir_, "", good, answers), 0) << read_file("errors.out");
        EXPECT_NE(read_file("console.out").find(" Run completed\r\n"), std::string::npos);
        EXPECT_EQ(read_file("akfiles.lst"), " F.050\r\n");
    }
    // The first argument still names the points file when the answer is blank.
    EXPECT_EQ(run_program(dir_, "", "--max-fixes 2600 F.DAT", "\n1\n0.5\n"), 0) << read_file("errors.out");
    EXPECT_EQ(read_file("akfiles.lst"), " F.050\r\n");
    EXPECT_EQ(run_program(dir_, "", "--max-fixes 2599", answers), 1);
    EXPECT_EQ(read_file("console.out"), " Name of input file? Too many points in file\r\n");
    EXPECT_EQ(read_file("errors.out"), "Note - 2600 fixes; start wendak16 with --max-fixes 2600 or more\r\n");
    // A bad option ends with status 2, unlike the 1 for a refused file, and before the first
    // prompt, so the console stays empty. The last value is a whole number but lies above
    // 2147483647.
    for (const char* bad : {"--max-fixes 0", "--max-fixes -3", "--max-fixes many", "--max-fixes",
                            "--max-fixes=", "--max-fixes 99999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run_program(dir_, "", bad, answers), 2);
        EXPECT_EQ(read_file("errors.out"), "wendak16: --max-fixes needs a whole number from 1 to 2147483647\r\n");
        EXPECT_EQ(read_file("console.out"), "");
    }
}

TEST_F(LargeRuns, TwentyThousandFixesGiveNestedLevelsBetweenTheCoreAndTheHull) {
    const auto tracks = synthetic::collar_tracks(6, 20000, 22);
    write_file("HERD.DAT", synthetic::points_text(tracks));
    ASSERT_EQ(run_program(dir_, "", "--max-fixes 20000", "HERD.DAT\n" + std::string(level_answers)), 0)
        << read_file("errors.out");
    EXPECT_EQ(read_file("errors.out"), "");
    EXPECT_NE(read_file("console.out").find(" Run completed\r\n"), std::string::npos);

    std::vector<ContourFile> files;
    for (const char* suffix : level_suffixes) {
        files.push_back(parse_contour_file(std::string("HERD") + suffix));
    }
    const auto fixes = fixes_of(tracks);
    const double hull = hull_area(fixes);
    for (std::size_t k = 0; k < files.size(); ++k) {
        const ContourFile& c = files[k];
        SCOPED_TRACE(c.level);
        EXPECT_EQ(c.fix_count, 20000);
        double sum = 0.0;
        // Holes run clockwise and have negative area, so the plain sum already subtracts them.
        for (const auto& ring : c.rings) sum += shoelace(ring);
        // The points keep 7 significant digits: the rings' area agrees with the header closely.
        EXPECT_NEAR(sum, c.area, 1e-4 * c.area);
        EXPECT_GT(c.area, 0.0);
        EXPECT_LT(c.area, hull);
        if (k > 0) {
            EXPECT_LT(c.area, files[k - 1].area);  // a lower level encloses less
            // Every point of a lower level's outer rings lies inside the level above.
            for (const auto& ring : c.rings) {
                if (shoelace(ring) <= 0.0) continue;
                // Samples long rings to save time: 400 points give a step of 25 and 16 samples,
                // while a ring of fewer than 32 points is tested in full.
                for (std::size_t i = 0; i < ring.size(); i += std::max<std::size_t>(1, ring.size() / 16)) {
                    bool in_any = false;
                    for (const auto& outer : files[k - 1].rings) {
                        in_any = in_any || (shoelace(outer) > 0.0 && inside(outer, ring[i]));
                    }
                    EXPECT_TRUE(in_any) << "point " << i;
                }
            }
        }
    }
    // The core lies well inside the home range, which lies inside the hull.
    EXPECT_LT(files[3].area, files[0].area);
    EXPECT_LT(files[0].area, hull);
    // About the requested share of the fixes lies inside the 0.50 contour.
    int within = 0;
    for (const auto& p : fixes) {
        int winding = 0;
        for (const auto& ring : files[3].rings) {
            // Outer rings add 1 and holes take 1 away. A fix in a hole comes to 0 and is not
            // counted; one on an island inside that hole comes to 1 and is.
            if (inside(ring, p)) winding += shoelace(ring) > 0.0 ? 1 : -1;
        }
        within += winding > 0 ? 1 : 0;
    }
    // Half of 20000 fixes is 10000, and the tolerance of 200 is one percent of all fixes.
    EXPECT_NEAR(within, 10000, 200);
}

TEST_F(LargeRuns, OneThreadAndManyWriteTheSameBytes) {
    struct Case {
        const char* name;
        int fixes;
        const char* arguments;
    };
    // The first case sits exactly at the default limit and so needs no option.
    const Case cases[] = {{"TWO.DAT", 2500, ""}, {"HERD.DAT", 20000, "--max-fixes 50000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> outputs;
        for (const char* threads : {"OMP_NUM_THREADS=1", "OMP_NUM_THREADS=8"}) {
            // The setting's text doubles as the directory name, so each thread count works on its
            // own copy of the input.
            const fs::path dir = dir_ / threads;
            fs::create_directories(dir);
            write_file(dir / c.name, synthetic::points_text(synthetic::collar_tracks(6, c.fixes, 23)));
            ASSERT_EQ(run_program(dir, threads, c.arguments, std::string(c.name) + "\n" + level_answers), 0);
            std::string all = read_file(dir / "akfiles.lst") + read_file(dir / "errors.out");
            const std::string stem = std::string(c.name).substr(0, std::string(c.name).find('.'));
            for (const char* suffix : level_suffixes) all += read_file(dir / (stem + suffix));
            // The console without its stage times, which differ from run to run.
            std::istringstream console(read_file(dir / "console.out"));
            std::string line;
            while (std::getline(console, line)) {
                // A stage line is recognised by its 33 characters and the blank at index 21. Only
                // the ten characters from index 22 are masked; the rest of the line is still
                // compared.
                if (line.size() == 33 && line[21] == ' ') line.replace(22, 10, "#");
                all += line + "\n";
            }
            outputs.push_back(all);
            fs::remove_all(dir);
        }
        // Makes sure the comparison covers real contour output and not two nearly empty strings.
        EXPECT_GT(outputs[0].size(), 10000u);
        EXPECT_TRUE(outputs[0] == outputs[1]);
    }
}

// Runs the engine twice on the same fixes, once per arithmetic, and compares the enclosed area at
// each standard level.
TEST(FastArithmetic, AreasAgreeWithTheExtendedOnesWithinOneMillionth) {
    struct Case {
        int animals;
        int fixes;
        std::uint64_t seed;
    };
    const Case cases[] = {{6, 3000, 31}, {1, 8000, 32}, {3, 20000, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixes);
        const auto tracks = synthetic::collar_tracks(c.animals, c.fixes, c.seed);
        std::vector<std::vector<float>> areas;
        for (const kernel::Arithmetic arithmetic : {kernel::Arithmetic::extended, kernel::Arithmetic::fast}) {
            // A fresh state for each arithmetic, so that nothing computed by the first run reaches
            // the second.
            auto state = std::make_unique<kernel::EngineState>();
            for (const auto& f : tracks) {
                state->fixes.append(static_cast<float>(f.easting), static_cast<float>(f.northing));
            }
            NoHooks hooks;
            ASSERT_EQ(kernel::run_kernel_engine(*state, hooks, {arithmetic, 0}), kernel::EngineStatus::done);
            auto work = std::make_unique<contour::ContourWork>(contour::grid_contour_capacity());
            kernel::ScanWindow window;
            std::vector<float> level_areas;
            for (const float level : standard_levels) {
                ASSERT_EQ(contour::generate_batch_segments(level, state->densities, state->grid, true, window,
                                                           work->segments),
                          contour::SegmentStatus::done);
                ASSERT_EQ(contour::assemble_batch_polygons(work->segments, work->polygons, hooks),
                          contour::PolysStatus::done);
                contour::batch_polygon_area(work->polygons);
                // The work area is reused for the next level, so the area is copied out before the
                // segments and polygons are built again.
                level_areas.push_back(work->polygons.area);
            }
            areas.push_back(level_areas);
        }
        for (std::size_t k = 0; k < areas[0].size(); ++k) {
            SCOPED_TRACE(standard_levels[k]);
            const double extended = areas[0][k];
            EXPECT_GT(extended, 0.0);
            // The bound is relative: an area of 5000 may differ by 0.005. Neighbouring floats lie
            // about 6e-8 to 1.2e-7 of their value apart, so this allows roughly 8 to 17 steps.
            EXPECT_LE(std::abs(static_cast<double>(areas[1][k]) - extended), 1e-6 * extended);
        }
    }
}

}  // namespace
}  // namespace wendak16::driver
