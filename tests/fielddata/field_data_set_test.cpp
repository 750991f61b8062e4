// Tests of field data into the data set: units, runs and their names, date texts and day numbers, the limits,
// the notes, and the time path paced by the day numbers across a century change.
#include "zavel/fielddata/field_data_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/ui/feed_presenter.h"
#include "zavel/data/points_file.h"
#include "zavel/data/reals.h"
#include "zavel/graphics/graphics_state.h"
#include "zavel/graphics/time_path.h"
#include "zavel/stats/centre.h"

namespace zavel::fielddata {
namespace {

// Sets just the calendar date; every other field of the FixTime keeps its default. Month and day
// are narrowed to eight bits with no check that the date exists, so callers must pass a real one.
gis::FixTime day(std::int32_t year, int month, int d) {
    gis::FixTime t;
    t.year = year;
    t.month = static_cast<std::uint8_t>(month);
    t.day = static_cast<std::uint8_t>(d);
    return t;
}

// A coordinate as the data set should hold it: the single nearest (metres - origin) / unit.
float stored(double metres, double origin_m, float unit) {
    return data::to_single((static_cast<long double>(metres) - static_cast<long double>(origin_m)) / unit);
}

// Fixes on a small square walk near 500 km E, 9880 km N, each with the animal and time given.
struct FieldBuilder {
    gis::FieldData field;
    void add(std::string animal, std::optional<gis::FixTime> time = std::nullopt) {
        const double k = static_cast<double>(field.fixes.size());
        field.fixes.push_back({500000.0 + 37.5 * std::fmod(k * 7.0, 11.0), 9880000.0 + 52.25 * std::fmod(k * 5.0, 13.0),
                               std::move(animal), time, {}});
    }
};

TEST(FillDataSet, CoordinatesInUnitsRunsByNameChangeAndCrs) {
    FieldBuilder b;
    for (const char* name :
         {"Buffalo", "Buffalo", "Bull", "Bull", "Zeb", "Zeb", "Buffalo", "\xC3\x89land", "\xC3\x89land"})
        b.add(name);
    b.field.crs = {"UTM 36S", "PROJCRS[\"WGS 84 / UTM zone 36S\"]", 32736};
    data::DataSet set;
    const FieldLoadResult r = fill_data_set(b.field, 10.0f, set);
    ASSERT_EQ(r.status, FieldLoadStatus::Loaded);
    ASSERT_EQ(set.point_count, 9u);
    // The false origin: the south-west corner rounded down to 1000 units (10 km at 10 m).
    EXPECT_EQ(set.origin_x_m, 500000.0);
    EXPECT_EQ(set.origin_y_m, 9880000.0);
    for (std::size_t i = 1; i <= 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(set.points_x[i], stored(b.field.fixes[i - 1].x, set.origin_x_m, 10.0f));
        EXPECT_EQ(set.points_y[i], stored(b.field.fixes[i - 1].y, set.origin_y_m, 10.0f));
    }
    // Buffalo and Bull are both "Bu~" on the screen, yet two runs: runs follow the full names. Buffalo again
    // after Zeb starts a run of its own, as a name change in a points file does. É is PC character 144.
    ASSERT_EQ(set.bird_index.bird_count, 5u);
    const std::uint32_t starts[] = {1, 3, 5, 7, 8};
    const char* names[] = {"Bu~", "Bu~", "Zeb", "Bu~", "\x90l~"};
    for (std::size_t k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(set.bird_index.first_point[k], starts[k - 1]);
        EXPECT_EQ(set.bird_names[k].view(), names[k - 1]);
    }
    EXPECT_EQ(set.bird_index.first_point[6], data::unused_index_entry);
    EXPECT_EQ(r.run_names, (std::vector<std::string>{"Buffalo", "Bull", "Zeb", "Buffalo", "\xC3\x89land"}));
    EXPECT_FALSE(r.runs_merged);
    EXPECT_EQ(set.crs.label, "UTM 36S");
    EXPECT_EQ(set.crs.wkt, b.field.crs.wkt);

    // A unit size of 2.5 m divides the same metres, about an origin on a grid of 2.5 km.
    ASSERT_EQ(fill_data_set(b.field, 2.5f, set).status, FieldLoadStatus::Loaded);
    EXPECT_EQ(set.origin_x_m, 500000.0);
    EXPECT_EQ(set.origin_y_m, 9880000.0);
    EXPECT_EQ(set.points_x[2], stored(b.field.fixes[1].x, 500000.0, 2.5f));
    EXPECT_EQ(set.points_y[2], stored(b.field.fixes[1].y, 9880000.0, 2.5f));
}

// A name of up to three characters is kept whole; a longer one keeps its first two and ends in a
// tilde. The length is counted in converted characters, not in UTF-8 bytes: "été" has five bytes
// but three characters and stays uncut.
TEST(FillDataSet, NamesCutToTheNameWidthWithAVisibleTilde) {
    struct NameCase {
        const char* utf8;
        const char* shown;
    };
    // The euro sign has no counterpart in the result and becomes a question mark, which counts as
    // one character. Its literals are split because a hex escape takes in every hex digit that
    // follows, so "ab" written directly after \xAC would become part of the escape.
    const NameCase cases[] = {{"", ""},
                              {"A", "A"},
                              {"A12", "A12"},
                              {"A123", "A1~"},
                              {"Bu", "Bu"},
                              {"Buffalo", "Bu~"},
                              {"\xC3\xA9t\xC3\xA9", "\x82t\x82"},
                              {"\xE2\x82\xAC"
                               "ab",
                               "?ab"},
                              {"\xE2\x82\xAC"
                               "abc",
                               "?a~"}};
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(run_name(c.utf8).view(), c.shown);
    }
}

TEST(FillDataSet, WithoutNamesOneRunNamedAsAPointsFileWithoutNames) {
    FieldBuilder b;
    // Six fixes are enough to load, since the lower limit is five.
    for (int i = 0; i < 6; ++i) b.add("");
    data::DataSet set;
    const FieldLoadResult r = fill_data_set(b.field, 10.0f, set);
    ASSERT_EQ(r.status, FieldLoadStatus::Loaded);
    EXPECT_EQ(set.bird_index.bird_count, 1u);
    EXPECT_EQ(set.bird_index.first_point[1], 1u);
    // The name "001" comes from filling the set and not from run_name, which returns an empty text
    // for an empty name.
    EXPECT_EQ(set.bird_names[1].view(), "001");
    EXPECT_EQ(set.bird_index.first_point[2], data::unused_index_entry);
    // Without any time the dates read as a points file without date columns, and no day numbers are kept.
    EXPECT_EQ(set.point_dates[1].view(), "00/00/00");
    EXPECT_EQ(set.point_day_numbers.size(), 0u);
    EXPECT_TRUE(set.crs.label.empty());
    EXPECT_TRUE(set.crs.wkt.empty());
}

TEST(FillDataSet, DateTextsWithTwoDigitYearsAndFullDayNumbers) {
    FieldBuilder b;
    b.add("A", day(1999, 12, 30));
    b.add("A", day(2000, 1, 2));
    b.add("A");  // no time
    b.add("A", day(2009, 3, 1));
    b.add("A", day(1582, 10, 15));
    b.add("A", day(2100, 11, 9));
    data::DataSet set;
    ASSERT_EQ(fill_data_set(b.field, 10.0f, set).status, FieldLoadStatus::Loaded);
    // The texts drop the century, so 1582 reads as 82, and both 2000 and 2100 read as 00. The day
    // numbers below are what keeps such years apart.
    const char* texts[] = {"12/30/99", "01/02/00", "00/00/00", "03/01/09", "10/15/82", "11/09/00"};
    // Julian day numbers: 2451543 is 30 December 1999; 2299161 is 15 October 1582, the first Gregorian day.
    const std::int32_t days[] = {2451543, 2451546, data::day_number(0, 0, 1900), 2454892, 2299161, 2488382};
    // One fix with a time is enough for day numbers to be kept for all fixes. The third fix, which
    // has none, gets the number its text 00/00/00 stands for when read in 1900.
    ASSERT_EQ(set.point_day_numbers.size(), 6u);
    for (std::size_t i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(set.point_dates[i].view(), texts[i - 1]);
        EXPECT_EQ(set.point_day_numbers[i], days[i - 1]);
    }
}

TEST(FillDataSet, CountsOutsideTheLimitsFailAsForAPointsFile) {
    // The fix limit is shared by the whole program, so the old value is kept and put back at the
    // end; otherwise later tests would run with a limit of 8. The checks in the loop are EXPECTs,
    // which let the test run on to that last call after a failure.
    const std::uint32_t kept_limit = data::fix_limit();
    data::set_fix_limit(8);
    struct CountCase {
        int fixes;
        FieldLoadStatus status;
    };
    const CountCase cases[] = {{0, FieldLoadStatus::TooFewPoints},
                               {4, FieldLoadStatus::TooFewPoints},
                               {5, FieldLoadStatus::Loaded},
                               {8, FieldLoadStatus::Loaded},
                               {9, FieldLoadStatus::TooManyPoints}};
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.fixes);
        FieldBuilder b;
        for (int i = 0; i < c.fixes; ++i) b.add("A");
        data::DataSet set;
        // A count that no case expects, so a fill that fails without setting the count is noticed,
        // also in the case with 0 fixes.
        set.point_count = 77;
        EXPECT_EQ(fill_data_set(b.field, 10.0f, set).status, c.status);
        // Too many leave no fixes; too few are there, as a failed points file leaves what it read.
        const std::uint32_t held =
            c.status == FieldLoadStatus::TooManyPoints ? 0u : static_cast<std::uint32_t>(c.fixes);
        EXPECT_EQ(set.point_count, held);
    }
    data::set_fix_limit(kept_limit);
}

TEST(FillDataSet, GrowsBeyondTheDefaultCapacityWhenTheLimitIsRaised) {
    const std::uint32_t kept_limit = data::fix_limit();
    data::set_fix_limit(5000);
    FieldBuilder b;
    for (int i = 0; i < 4000; ++i) b.add(i < 2000 ? "A" : "B", day(2001, 1 + i % 12, 1 + i % 28));
    data::DataSet set;
    ASSERT_EQ(fill_data_set(b.field, 10.0f, set).status, FieldLoadStatus::Loaded);
    EXPECT_EQ(set.point_count, 4000u);
    EXPECT_EQ(set.points_x[4000], stored(b.field.fixes[3999].x, set.origin_x_m, 10.0f));
    EXPECT_EQ(set.point_dates[4000].view(), "04/24/01");
    EXPECT_EQ(set.bird_index.first_point[2], 2001u);
    data::set_fix_limit(kept_limit);
}

// All 105 names differ, so each fix would start a run. Run 100 starts at fix 100 and also takes
// fixes 101 to 105; their names are not added to the run names.
TEST(FillDataSet, BeyondAHundredRunsTheRestJoinTheLast) {
    FieldBuilder b;
    for (int i = 0; i < 105; ++i) b.add("animal " + std::to_string(i));
    data::DataSet set;
    const FieldLoadResult r = fill_data_set(b.field, 10.0f, set);
    ASSERT_EQ(r.status, FieldLoadStatus::Loaded);
    EXPECT_TRUE(r.runs_merged);
    EXPECT_EQ(set.bird_index.bird_count, data::max_birds);
    EXPECT_EQ(set.bird_index.first_point[100], 100u);
    EXPECT_EQ(r.run_names.size(), 100u);
}

TEST(FillDataSet, TooLargeCoordinatesAreSkippedAndEveryNoteIsSaid) {
    FieldBuilder b;
    for (int i = 0; i < 6; ++i) b.add("A");
    b.field.fixes[2].x = 3.0e17;  // 3e16 units at 10 m
    b.field.skipped_rows = 12;
    b.field.notes = {"Fixes span UTM zones 35 to 37, projected into zone 36"};
    data::DataSet set;
    const FieldLoadResult r = fill_data_set(b.field, 10.0f, set);
    ASSERT_EQ(r.status, FieldLoadStatus::Loaded);
    EXPECT_EQ(set.point_count, 5u);
    EXPECT_EQ(set.points_x[3], stored(b.field.fixes[3].x, set.origin_x_m, 10.0f));
    EXPECT_EQ(load_notes(r), (std::vector<std::string>{"12 rows without coordinates skipped",
                                                       "1 fix with too large coordinates skipped",
                                                       "Fixes span UTM zones 35 to 37, projected into zone 36"}));
    FieldLoadResult one;
    one.skipped_rows = 1;
    one.skipped_large = 2;
    EXPECT_EQ(load_notes(one), (std::vector<std::string>{"1 row without coordinates skipped",
                                                         "2 fixes with too large coordinates skipped"}));
    EXPECT_TRUE(load_notes(FieldLoadResult{}).empty());
}

TEST(DropFlaggedFixes, TakesOutTheFlaggedAndCountsThemForTheNote) {
    FieldBuilder b;
    for (int i = 0; i < 7; ++i) b.add(i < 4 ? "A" : "B");
    for (const int k : {0, 3, 5}) b.field.fixes[static_cast<std::size_t>(k)].flagged = true;
    b.field.fixes[1].x = 1234.0;
    b.field.extra_values = {{0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0}};  // an activity column, one value a fix
    FieldLoadResult r;
    r.skipped_flagged = drop_flagged_fixes(b.field);
    EXPECT_EQ(r.skipped_flagged, 3u);
    ASSERT_EQ(b.field.fixes.size(), 4u);
    // The extra columns' values stay with their fixes.
    EXPECT_EQ(b.field.extra_values[0], (std::vector<double>{1.0, 2.0, 4.0, 6.0}));
    EXPECT_EQ(b.field.fixes[0].x, 1234.0);  // the others keep their order
    EXPECT_EQ(b.field.fixes[3].animal, "B");
    EXPECT_EQ(load_notes(r), std::vector<std::string>{"3 fixes flagged as outliers skipped"});
    r.skipped_flagged = 1;
    EXPECT_EQ(load_notes(r), std::vector<std::string>{"1 fix flagged as an outlier skipped"});
    EXPECT_EQ(drop_flagged_fixes(b.field), 0u);
}

// A scratch directory for files the reader opens.
class ScratchFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zavel-fielddata-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The directory name can be the same in another run, so anything left there by a run that
        // broke off is removed first.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path write(const std::string& name, const std::string& text) const {
        // Binary mode keeps the line ends exactly as given. The stream is a temporary, so the file
        // is flushed and closed at the end of this statement, before a reader opens it.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return dir_ / name;
    }
    std::filesystem::path dir_;
};

TEST_F(ScratchFiles, LoadReadsTheFileOrKeepsTheReadersMessage) {
    const std::filesystem::path good = write("fixes.csv",
                                             "x;y;animal;date\r\n"
                                             "500100;9880100;Buffalo;1999-12-30\r\n"
                                             "500200;9880150;Buffalo;2000-01-02\r\n"
                                             ";;Buffalo;2000-01-03\r\n"
                                             "500250;9880300;Zebra;2000-01-04\r\n"
                                             "500300;9880250;Zebra;2000-01-05\r\n"
                                             "500150;9880350;Zebra;2000-01-07\r\n");
    data::DataSet set;
    const FieldLoadResult r = load_field_data(good, 10.0f, set);
    ASSERT_EQ(r.status, FieldLoadStatus::Loaded) << r.error;
    EXPECT_EQ(set.point_count, 5u);
    // 500100 m E, 9880350 m N about the origin (500 km, 9880 km) in units of 10 m.
    EXPECT_EQ(set.points_x[1], 10.0f);
    EXPECT_EQ(set.points_y[5], 35.0f);
    EXPECT_EQ(set.point_dates[2].view(), "01/02/00");
    EXPECT_EQ(set.bird_names[1].view(), "Bu~");
    EXPECT_EQ(set.bird_names[2].view(), "Ze~");
    EXPECT_EQ(set.bird_index.first_point[2], 3u);
    EXPECT_EQ(r.skipped_rows, 1u);

    const std::filesystem::path bad = write("bad.csv", "date,lat_deg,lon_deg\n2000-01-01,1,2\n");
    const FieldLoadResult failed = load_field_data(bad, 10.0f, set);
    EXPECT_EQ(failed.status, FieldLoadStatus::Unreadable);
    EXPECT_EQ(failed.error, "No coordinate columns found: date, lat_deg, lon_deg");
    EXPECT_EQ(set.point_count, 0u);
    EXPECT_EQ(set.point_day_numbers.size(), 0u);
    EXPECT_TRUE(set.crs.label.empty());
}

// The time path paces a field data set by its full day numbers: 12/30/1999 to 01/02/2000 is 3 days, which
// the two-digit date texts alone would take for a step back of a century.
class CenturyPacing : public ::testing::Test {
protected:
    // The colouring and the choice of centre are program-wide variables, not arguments of the
    // replay, so they are set before each test.
    void SetUp() override {
        zavel::testing::reset_text_screen(true);
        graphics::reset_graphics_state();
        graphics::path_colouring = graphics::colour_by_bird;
        stats::centre_is_mode = false;
    }
    void TearDown() override {
        graphics::reset_graphics_state();
        graphics::path_colouring = 0;
        platform::reset_screen();
    }
};

TEST_F(CenturyPacing, DayNumbersPaceTheReplayAcrossTheYear2000) {
    FieldBuilder b;
    b.add("Buffalo", day(1999, 12, 30));
    b.add("Buffalo", day(2000, 1, 2));   // 3 days
    b.add("Buffalo", day(2000, 1, 12));  // 10 days
    b.add("Zebra", day(2000, 1, 13));    // a new run: no pause, the previous day stays 01/12/2000
    b.add("Zebra", day(2000, 1, 15));    // 3 days after 01/12/2000
    b.add("Zebra", day(2000, 3, 1));     // 46 days: no pause
    data::DataSet set;
    ASSERT_EQ(fill_data_set(b.field, 10.0f, set).status, FieldLoadStatus::Loaded);
    // The pointer to the day numbers is optional; without it, as in texts_only below, the days
    // come from the date texts.
    const graphics::PathFixes fixes{set.point_dates, set.bird_index, set.bird_names, &set.point_day_numbers};
    EXPECT_EQ(graphics::fix_day_number(fixes, 2) - graphics::fix_day_number(fixes, 1), 3);
    // At 10 ms for each day, 3 days give 30 ms.
    EXPECT_EQ(graphics::path_pause_ms(10, graphics::fix_day_number(fixes, 1), graphics::fix_day_number(fixes, 2)), 30);
    // The texts alone: 01/02/00 counts as 1900, before 12/30/99, and gives no pause at all.
    const graphics::PathFixes texts_only{set.point_dates, set.bird_index, set.bird_names};
    EXPECT_FALSE(
        graphics::path_pause_ms(10, graphics::fix_day_number(texts_only, 1), graphics::fix_day_number(texts_only, 2)));

    // The presenter must exist before the replay starts, since it records the delays that are
    // compared afterwards.
    zavel::testing::FeedPresenter keys;
    // Five steps give three pauses. The last one shows that a new run leaves the previous day
    // alone: from 12 to 15 January is 3 days and 30 ms, whereas counting from Zebra's first fix on
    // the 13th would give 20.
    EXPECT_EQ(graphics::replay_path(set.point_count, set.points_x, set.points_y, fixes, "COLLAR.CSV", 10, 10.0f),
              graphics::ReplayEnd::finished);
    // 3 days, 10 days; the new run none; 3 days; 46 days none.
    EXPECT_EQ(keys.delays_ms, (std::vector<unsigned>{30, 100, 30}));
}

}  // namespace
}  // namespace zavel::fielddata
