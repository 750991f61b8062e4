// The progress bar's line, and the run's progress told through its callback.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

#include "tests/analyse/analyse_run.h"
#include "zavel/analyse/analyse.h"
#include "zavel/analyse/progress.h"

namespace zavel::analyse {
namespace {

// The tests go from the text of the progress line, through the callback that reports files done
// and total, to the program itself, whose streams and status must equal the library's. The
// callback test calls the library in this process with string streams, so it has to set the
// working directory itself.
TEST(ProgressLine, CountsTimesAndTheBar) {
    EXPECT_EQ(progress_line(0, 100, 0.4, 10), "[..........]   0/100 files  0:00 elapsed  --:-- left");
    // Time left is elapsed time per finished file times the files remaining: 12 / 25 * 75 = 36 s.
    // The bar rounds down, so 2.5 of 10 cells show as 2.
    EXPECT_EQ(progress_line(25, 100, 12.0, 10), "[##........]  25/100 files  0:12 elapsed  0:36 left");
    EXPECT_EQ(progress_line(100, 100, 61.0, 10), "[##########] 100/100 files  1:01 elapsed  0:00 left");
    // Two files remain at 4000 s each: 8000 s is 2:13:20.
    EXPECT_EQ(progress_line(1, 3, 4000.0, 3), "[#..] 1/3 files  1:06:40 elapsed  2:13:20 left");
    EXPECT_EQ(progress_line(0, 1, 0.0, 4), "[....] 0/1 file  0:00 elapsed  --:-- left");
}

TEST(RunProgress, EveryFileToldOnceInOrderFromNoneToAll) {
    zavel::testing::ZavelRun run;
    // With three jobs files may finish out of order, yet the counts told must not go backwards.
    std::vector<std::string> args = {"--jobs", "3"};
    for (int k = 0; k < 5; ++k) {
        const std::string name = "B" + std::to_string(k) + ".DAT";
        run.copy_points_file(name);
        args.push_back(name);
    }
    const std::filesystem::path kept = std::filesystem::current_path();
    std::filesystem::current_path(run.work());
    std::vector<std::pair<std::size_t, std::size_t>> told;
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        run_analyse(args, out, err, [&told](std::size_t done, std::size_t total) { told.emplace_back(done, total); });
    // Restored before the first ASSERT, which would leave the test early and strand later tests in
    // the scratch folder.
    std::filesystem::current_path(kept);
    ASSERT_EQ(status, 0) << err.str();
    EXPECT_EQ(err.str(), "");
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told.front(), (std::pair<std::size_t, std::size_t>{0, 5}));
    EXPECT_EQ(told.back(), (std::pair<std::size_t, std::size_t>{5, 5}));
    for (std::size_t k = 1; k < told.size(); ++k) {
        // Equal neighbours are allowed here; only the final count must not repeat.
        EXPECT_LE(told[k - 1].first, told[k].first);
        EXPECT_EQ(told[k].second, 5u);
    }
    // The last call comes once.
    EXPECT_LT(told[told.size() - 2].first, 5u);
    // Nine rows for each of the five files.
    EXPECT_EQ(zavel::testing::parse_csv(out.str()).size(), 5u * 9u);
}

// The thin main: the real program gives what the library gives, streams and status alike.
TEST(AnalyseProgram, TheProgramIsTheLibraryFunction) {
    zavel::testing::ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    run.write_file("SHORT.XY", "1 2\n3 4\n");
    const std::vector<std::vector<std::string>> cases = {
        {"--by-animal", "BIRDS.DAT"}, {"BIRDS.DAT", "SHORT.XY"}, {"--levels", "2", "BIRDS.DAT"}, {"--help"}};
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args.front());
        const zavel::testing::AnalyseOutput library = zavel::testing::run_analyse(run, args);
        const zavel::testing::AnalyseOutput program = zavel::testing::run_analyse_program(run, args);
        EXPECT_EQ(program.status, library.status);
        EXPECT_EQ(program.out, library.out);
        EXPECT_EQ(program.err, library.err);
    }
}

}  // namespace
}  // namespace zavel::analyse
