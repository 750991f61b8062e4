// Tests of field data into the data sets of zavel analyse: each fix's time in seconds UTC from every timestamp
// form the reader takes, each animal's fixes in time order with the notes, bursts, the split by animal and by
// burst, and the false origin of each data set.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zavel/data/reals.h"
#include "zavel/fielddata/field_data_set.h"

namespace zavel::fielddata {
namespace {

// 2021-03-01T00:00:00Z in seconds since 1970.
constexpr double march_first = 1614556800.0;

// A scratch file the reader opens.
class FieldFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zavel-fielddata-sets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // The file's field data, read as zavel analyse reads it.
    gis::FieldData read(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        gis::FieldDataResult result = gis::read_field_data(dir_ / name);
        EXPECT_TRUE(result.ok()) << result.error;
        return result.data;
    }
    std::filesystem::path dir_;
};

struct TimeCase {
    const char* column;  // the time column's name
    const char* text;    // as written in the file
    double utc_s;        // seconds since 1970 UTC
};

// Exact in double: whole seconds, and quarters of a second.
constexpr TimeCase time_cases[] = {
    {"timestamp", "2021-03-01T00:00:00Z", march_first},
    {"timestamp", "2021-03-01T01:30:00+02:00", march_first - 1800.0},  // the offset subtracted
    {"timestamp", "2021-02-28T19:00:00-05:00", march_first},
    {"timestamp", "2021-03-01 00:00:00.000", march_first},  // Movebank's form, UTC
    {"timestamp", "2021-03-01 06:15:30.250", march_first + 6 * 3600 + 15 * 60 + 30.25},
    {"datetime", "2021-03-01T12:00:00", march_first + 12 * 3600},  // no zone: taken as UTC
    {"date", "2021-03-01", march_first},                             // a date alone: its midnight
    {"t", "1614556800", march_first},                                // seconds since 1970
    {"t", "1614556800.5", march_first + 0.5},
    {"timestamp", "1999-12-31T23:59:59Z", 946684799.0},
};

TEST_F(FieldFile, EveryTimestampFormGivesItsSecondsUtc) {
    for (const TimeCase& c : time_cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.text);
        std::string text = std::string("x,y,") + c.column + "\n";
        for (int k = 0; k < 5; ++k) text += std::to_string(500000 + 10 * k) + ",9880000," + c.text + "\n";
        const gis::FieldData field = read("times.csv", text);
        std::uint32_t large = 0;
        const std::vector<FieldDataSet> sets = field_data_sets(field, 1.0f, {}, large);
        ASSERT_EQ(sets.size(), 1u);
        const data::DataSet& set = sets[0].data;
        ASSERT_EQ(set.point_times_s.size(), 5u);
        EXPECT_EQ(set.point_times_s[1], c.utc_s);
        EXPECT_EQ(set.point_times_s[5], c.utc_s);
        // Five fixes at one time: a note, and the file's order kept.
        ASSERT_EQ(sets[0].notes.size(), 1u);
        EXPECT_EQ(sets[0].notes[0], "4 fixes repeat the time of the fix before; kept in file order");
        EXPECT_EQ(set.points_x[2], 10.0f);
    }
}

TEST_F(FieldFile, FixesWithoutTimesLeaveNoTimesAndATimeNotUnderstoodIsNaN) {
    const gis::FieldData untimed = read("plain.csv", "x,y\n0,0\n10,0\n10,10\n0,10\n5,5\n");
    std::uint32_t large = 0;
    const std::vector<FieldDataSet> none = field_data_sets(untimed, 1.0f, {}, large);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].data.point_times_s.size(), 0u);
    EXPECT_EQ(none[0].data.point_bursts.size(), 0u);
    EXPECT_TRUE(none[0].notes.empty());
    EXPECT_EQ(none[0].first_date, "");

    const gis::FieldData some = read("some.csv",
                                     "x,y,timestamp\n0,0,2021-03-01T02:00:00Z\n10,0,03/01/2021\n10,10,"
                                     "2021-03-01T01:00:00Z\n0,10,2021-03-01T03:00:00Z\n5,5,2021-03-01T04:00:00Z\n");
    const std::vector<FieldDataSet> sets = field_data_sets(some, 1.0f, {}, large);
    ASSERT_EQ(sets.size(), 1u);
    const data::DataSet& set = sets[0].data;
    ASSERT_EQ(set.point_times_s.size(), 5u);
    // In time order; the fix without a time last.
    const double hours[] = {1, 2, 3, 4};
    for (std::size_t i = 1; i <= 4; ++i) EXPECT_EQ(set.point_times_s[i], march_first + 3600.0 * hours[i - 1]);
    EXPECT_TRUE(std::isnan(set.point_times_s[5]));
    EXPECT_EQ(set.points_x[5], 10.0f);
    EXPECT_EQ(set.points_y[5], 0.0f);
    EXPECT_EQ(sets[0].notes,
              (std::vector<std::string>{"fixes put in time order (the file lists 1 fix after a later one of its animal)",
                                        "1 fix without a time put after the timed ones"}));
    EXPECT_EQ(sets[0].first_date, "2021-03-01");
}

TEST_F(FieldFile, TheBurstColumnSplitsAnAnimalByBurst) {
    const gis::FieldData field = read("bursts.csv",
                                      "id,burst,timestamp,x,y\n"
                                      "A,A-1,2021-03-01T00:00:00Z,0,0\nA,A-1,2021-03-01T01:00:00Z,10,0\n"
                                      "A,A-1,2021-03-01T02:00:00Z,10,10\nA,A-1,2021-03-01T03:00:00Z,0,10\n"
                                      "A,A-1,2021-03-01T04:00:00Z,5,5\nA,A-2,2021-03-02T00:00:00Z,50,50\n"
                                      "A,A-2,2021-03-02T01:00:00Z,60,50\nA,A-2,2021-03-02T02:00:00Z,60,60\n"
                                      "A,A-2,2021-03-02T03:00:00Z,50,60\nA,A-2,2021-03-02T04:00:00Z,55,55\n");
    std::uint32_t large = 0;
    const std::vector<FieldDataSet> whole = field_data_sets(field, 1.0f, {true, false}, large);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].data.burst_names, (std::vector<std::string>{"A-1", "A-2"}));
    EXPECT_EQ(whole[0].data.point_bursts[5], 0u);
    EXPECT_EQ(whole[0].data.point_bursts[6], 1u);
    const std::vector<FieldDataSet> split = field_data_sets(field, 1.0f, {false, true}, large);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0].animal, "A/A-1");
    EXPECT_EQ(split[1].animal, "A/A-2");
    EXPECT_EQ(split[1].data.point_count, 5u);
    EXPECT_EQ(split[1].last_date, "2021-03-02");
}

// Fixes of two animals in a file listed out of time order, with bursts.
gis::FieldData unordered_study() {
    gis::FieldData field;
    const auto at = [](int hour) {
        gis::FixTime t;
        t.year = 2021;
        t.month = 3;
        t.day = 1;
        t.has_clock = true;
        t.hour = static_cast<std::uint8_t>(hour);
        return t;
    };
    struct Row {
        const char* animal;
        int hour;
        const char* burst;
        double x;
    };
    const Row rows[] = {
        {"Toni", 5, "b2", 1005}, {"Toni", 1, "b1", 1001}, {"Gina", 2, "", 2002}, {"Toni", 3, "b1", 1003},
        {"Toni", 2, "b1", 1002}, {"Gina", 1, "", 2001},   {"Toni", 4, "b1", 1004}, {"Toni", 6, "b2", 1006},
        {"Gina", 3, "", 2003},   {"Toni", 7, "b2", 1007}, {"Toni", 8, "b2", 1008}, {"Toni", 9, "b2", 1009},
        {"Gina", 4, "", 2004},   {"Gina", 5, "", 2005},   {"Toni", 9, "b2", 1010},
    };
    for (const Row& r : rows) field.fixes.push_back({r.x, 7000000.0 + r.x, r.animal, at(r.hour), r.burst});
    return field;
}

// The eastings of a data set's fixes, metres recovered from the stored singles and the origin.
std::vector<double> eastings(const FieldDataSet& set, float unit) {
    std::vector<double> x;
    for (std::uint32_t i = 1; i <= set.data.point_count; ++i)
        x.push_back(static_cast<double>(set.data.points_x[i]) * static_cast<double>(unit) + set.data.origin_x_m);
    return x;
}

TEST(FieldDataSets, EachAnimalInTimeOrderWholeByAnimalAndByBurst) {
    const gis::FieldData field = unordered_study();
    std::uint32_t large = 0;

    // The whole file: each animal's fixes in time order in the places its fixes hold.
    const std::vector<FieldDataSet> whole = field_data_sets(field, 1.0f, {}, large);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].animal, "");
    EXPECT_EQ(eastings(whole[0], 1.0f), (std::vector<double>{1001, 1002, 2001, 1003, 1004, 2002, 1005, 1006, 2003,
                                                             1007, 1008, 1009, 2004, 2005, 1010}));
    // Two animals in one data set: each animal's fixes in bursts of their own.
    EXPECT_EQ(whole[0].data.burst_names, (std::vector<std::string>{"Toni/b1", "Gina", "Toni/b2"}));
    EXPECT_EQ(whole[0].data.point_bursts[3], 1u);
    EXPECT_EQ(whole[0].data.point_bursts[15], 2u);

    const std::vector<FieldDataSet> animals = field_data_sets(field, 1.0f, {true, false}, large);
    ASSERT_EQ(animals.size(), 2u);
    EXPECT_EQ(animals[0].animal, "Toni");
    EXPECT_EQ(animals[1].animal, "Gina");
    EXPECT_EQ(eastings(animals[0], 1.0f),
              (std::vector<double>{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010}));
    EXPECT_EQ(eastings(animals[1], 1.0f), (std::vector<double>{2001, 2002, 2003, 2004, 2005}));
    // Toni's 1009 and 1010 share 09:00 and keep the file's order, with a note.
    EXPECT_EQ(animals[0].notes,
              (std::vector<std::string>{"fixes put in time order (the file lists 4 fixes after a later one of its "
                                        "animal)",
                                        "1 fix repeats the time of the fix before; kept in file order"}));
    // The bursts of the animal, in the order of its fixes.
    const data::DataSet& toni = animals[0].data;
    EXPECT_EQ(toni.burst_names, (std::vector<std::string>{"b1", "b2"}));
    ASSERT_EQ(toni.point_bursts.size(), 10u);
    for (std::uint32_t i = 1; i <= 10; ++i) EXPECT_EQ(toni.point_bursts[i], i <= 4 ? 0u : 1u) << i;
    // Gina has no burst: no burst vectors.
    EXPECT_EQ(animals[1].data.point_bursts.size(), 0u);
    EXPECT_TRUE(animals[1].data.burst_names.empty());
    EXPECT_EQ(animals[1].data.point_times_s[1], march_first + 3600.0);

    // By burst: animal/burst; an animal without bursts stays whole.
    const std::vector<FieldDataSet> bursts = field_data_sets(field, 1.0f, {false, true}, large);
    ASSERT_EQ(bursts.size(), 3u);
    EXPECT_EQ(bursts[0].animal, "Toni/b2");
    EXPECT_EQ(bursts[1].animal, "Toni/b1");
    EXPECT_EQ(bursts[2].animal, "Gina");
    EXPECT_EQ(eastings(bursts[0], 1.0f), (std::vector<double>{1005, 1006, 1007, 1008, 1009, 1010}));
    EXPECT_EQ(eastings(bursts[1], 1.0f), (std::vector<double>{1001, 1002, 1003, 1004}));
    EXPECT_EQ(bursts[1].data.burst_names, (std::vector<std::string>{"b1"}));
    EXPECT_EQ(bursts[1].first_date, "2021-03-01");
    // The pointers give the metres in full precision, in the data set's order.
    ASSERT_EQ(bursts[1].fixes.size(), 4u);
    EXPECT_EQ(bursts[1].fixes[0]->x, 1001.0);
    EXPECT_EQ(bursts[1].fixes[3]->x, 1004.0);
}

TEST(FieldDataSets, EachDataSetHasItsOwnFalseOriginOnTheUnitsGrid) {
    const gis::FieldData field = unordered_study();
    std::uint32_t large = 0;
    struct OriginCase {
        float unit;
        double toni_x, toni_y, gina_x;
    };
    // 1000 units: 1 km at 1 m, 20 km at 20 m.
    constexpr OriginCase cases[] = {{1.0f, 1000.0, 7001000.0, 2000.0}, {20.0f, 0.0, 7000000.0, 0.0}};
    for (const OriginCase& c : cases) {
        SCOPED_TRACE(c.unit);
        const std::vector<FieldDataSet> sets = field_data_sets(field, c.unit, {true, false}, large);
        ASSERT_EQ(sets.size(), 2u);
        EXPECT_EQ(sets[0].data.origin_x_m, c.toni_x);
        EXPECT_EQ(sets[0].data.origin_y_m, c.toni_y);
        EXPECT_EQ(sets[1].data.origin_x_m, c.gina_x);
        EXPECT_EQ(sets[0].data.points_y[1],
                  data::to_single((7001001.0L - static_cast<long double>(c.toni_y)) / c.unit));
    }
}

TEST(UtcSeconds, OffsetSubtractedAndFractionKept) {
    gis::FixTime t;
    t.year = 1970;
    t.month = 1;
    t.day = 2;
    t.has_clock = true;
    t.hour = 1;
    t.second = 0.75;
    EXPECT_EQ(utc_seconds(t), 86400.0 + 3600.0 + 0.75);
    t.utc_offset_minutes = 60;
    EXPECT_EQ(utc_seconds(t), 86400.0 + 0.75);
    t.year = 1969;
    t.month = 12;
    t.day = 31;
    t.utc_offset_minutes = std::nullopt;
    EXPECT_EQ(utc_seconds(t), -86400.0 + 3600.0 + 0.75);
}

}  // namespace
}  // namespace zavel::fielddata
