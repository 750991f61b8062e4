// Tests of the settings record, its file and the area divisor.
#include "zavel/data/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tests/platform/full_disk.h"

namespace zavel::data {
namespace {

namespace fs = std::filesystem;

// Each test works in a directory of its own, so no file from another test can be loaded by mistake
// and a count of directory entries shows exactly what a save left behind.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp needs a name ending in six X's and overwrites them in place, so the pattern has
        // to be a writable string and holds the real directory name afterwards.
        std::string pattern = (fs::temp_directory_path() / "zavel-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // A test that stops early may leave the directory without write permission, and its
        // entries could then not be removed. The error codes keep a failed cleanup from throwing.
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    // Spelled out instead of taken from settings_file_name, so a change of the name on disk makes
    // these tests fail.
    fs::path file() const { return dir_ / "Sch10_28.SET"; }
    void write_bytes(const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(file(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::uint8_t> read_bytes() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Comparing encodings covers every stored byte. The literal 10 is needed as well, because both
    // sides of the first check would move together if the default changed.
    static void expect_defaults(const InputSettings& s) {
        EXPECT_EQ(encode_settings(s), encode_settings(InputSettings{}));
        EXPECT_EQ(s.unit_size, 10.0f);
    }

    fs::path dir_;
};

// A record with a value of its own in every byte; unit size 12.5 is 0x41480000.
InputSettings distinct_settings() {
    InputSettings s;
    s.printer_type = 1;
    s.name_cols = {0, 2};
    s.month_cols = {0, 4};
    s.day_cols = {5, 6};
    s.year_cols = {7, 8};
    s.x_cols = {9, 29};
    s.y_cols = {31, 51};
    s.unit_size = 12.5f;
    return s;
}
// Written by hand, not produced by encode_settings: the printer type, six column pairs in the
// order set above, then the unit size in bytes 13 to 16, low byte first.
const std::vector<std::uint8_t> distinct_bytes = {1, 0, 2, 0, 4, 5, 6, 7, 8, 9, 29, 31, 51, 0x00, 0x00, 0x48, 0x41};

TEST(SettingsRecord, DefaultsAreTheDocumentedBytes) {
    // 10.0 as an IEEE single is 0x41200000, stored low byte first.
    const SettingsRecord expected = {2, 1, 3, 15, 16, 11, 12, 20, 21, 48, 53, 55, 61, 0x00, 0x00, 0x20, 0x41};
    EXPECT_EQ(encode_settings(InputSettings{}), expected);
}

TEST_F(SettingsFile, SaveWritesTheRecordByteForByteAndLoadReadsItBack) {
    ASSERT_TRUE(save_settings(distinct_settings(), dir_));
    EXPECT_EQ(read_bytes(), distinct_bytes);
    // Loading also sets the shared area divisor from the unit size it read, which the check of 64
    // below relies on.
    const InputSettings back = load_settings(dir_);
    EXPECT_EQ(encode_settings(back), encode_settings(distinct_settings()));
    EXPECT_EQ(back.unit_size, 12.5f);
    EXPECT_FLOAT_EQ(area_divisor(), 64.0f);  // (100 / 12.5)^2
    // Nothing but the settings file is left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SettingsFile, ExtraBytesAfterTheRecordAreIgnored) {
    std::vector<std::uint8_t> bytes = distinct_bytes;
    bytes.push_back(0xEE);
    write_bytes(bytes);
    EXPECT_EQ(encode_settings(load_settings(dir_)), encode_settings(distinct_settings()));
}

TEST_F(SettingsFile, MissingShortOrDamagedFilesGiveTheDefaults) {
    SCOPED_TRACE("missing");
    expect_defaults(load_settings(dir_));
    EXPECT_EQ(area_divisor(), 100.0f);

    struct DamageCase {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // One byte short: only the top byte of the unit size, 0x41, is missing. The complete fields
    // before it must not be kept either.
    const std::vector<std::uint8_t> sixteen(distinct_bytes.begin(), distinct_bytes.end() - 1);
    auto with_unit = [](std::uint32_t bits) {
        std::vector<std::uint8_t> b = distinct_bytes;
        // Puts the low byte first, as in the file: 0xC1200000 becomes 00 00 20 C1 in bytes 13 to
        // 16. The cast keeps the low eight bits of each shift.
        for (int i = 0; i < 4; ++i) b[13 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
        return b;
    };
    // In the unit cases the other thirteen bytes stay valid and differ from the defaults, so these
    // cases also show that one bad field discards the whole record.
    const DamageCase cases[] = {
        {"16 bytes", sixteen},
        {"empty", {}},
        {"unit 0", with_unit(0x00000000u)},
        {"unit -0", with_unit(0x80000000u)},
        {"unit -10", with_unit(0xC1200000u)},
        {"unit NaN", with_unit(0x7FC00000u)},
        {"unit +inf", with_unit(0x7F800000u)},
        // 1.08e-19 m: (100 / size)^2 is beyond the single range.
        {"unit too small for a divisor", with_unit(0x200000A3u)},
        // 3.4e38 m: (100 / size)^2 is below the smallest single.
        {"unit too large for a divisor", with_unit(0x7F7FFFFFu)},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this reset, the 100 left by the previous load would satisfy the check below even
        // if this load set nothing.
        set_area_divisor(1.0f);
        write_bytes(c.bytes);
        expect_defaults(load_settings(dir_));
        EXPECT_EQ(area_divisor(), 100.0f);
    }
}

TEST_F(SettingsFile, OnlySmallRegularFilesAreReadAndTheOthersGiveTheDefaultsWithANote) {
    struct OddCase {
        const char* what;
        // Builds the odd entry at the given path, which the loop has cleared beforehand.
        std::function<void(const fs::path&)> make;
        SettingsFileStatus status;
        const char* note;  // what the note says after the file's name; empty: none
    };
    const OddCase cases[] = {
        {"a record with room after it",
         [](const fs::path& f) {
             std::vector<std::uint8_t> bytes = distinct_bytes;
             // Pads the 17-byte record to exactly the limit, so the largest accepted size is
             // tested as inclusive.
             bytes.resize(settings_file_max_bytes, 0xEE);
             std::ofstream(f, std::ios::binary)
                 .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
         },
         SettingsFileStatus::Read, ""},
        {"a FIFO, which would wait for a writer", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
         SettingsFileStatus::NotARegularFile, " is not a regular file: the default settings are used"},
        {"a directory", [](const fs::path& f) { fs::create_directory(f); }, SettingsFileStatus::NotARegularFile,
         " is not a regular file: the default settings are used"},
        {"a device without end", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         SettingsFileStatus::NotARegularFile, " is not a regular file: the default settings are used"},
        {"a megabyte", [](const fs::path& f) { std::ofstream(f) << std::string(1 << 20, 'x'); },
         SettingsFileStatus::TooLarge,
         " is larger than a settings file (512 bytes at most): the default settings are used"},
    };
    for (const OddCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // Clears whatever the previous case made, be it file, FIFO or directory. For the symbolic
        // link only the link goes, not the device it points to.
        fs::remove_all(file(), ec);
        c.make(file());
        // A reader that opened the FIFO in the ordinary blocking way would hang here instead of
        // failing the check.
        EXPECT_EQ(read_settings_file(file()).status, c.status);
        // Starting from a text that no case expects shows that the note is written every time, and
        // emptied after a successful read.
        std::string note = "untouched";
        const InputSettings settings = load_settings(dir_, &note);
        if (c.status == SettingsFileStatus::Read) {
            EXPECT_EQ(encode_settings(settings), encode_settings(distinct_settings()));
            EXPECT_EQ(note, "");
        } else {
            expect_defaults(settings);
            EXPECT_EQ(note, file().string() + c.note);
        }
    }
}

TEST_F(SettingsFile, FailedSaveLeavesTheOldFileWhole) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    ASSERT_TRUE(save_settings(distinct_settings(), dir_));
    // Without write permission on the directory no entry can be created or renamed, yet the file
    // itself stays writable. A save that overwrote it in place would succeed and be caught here.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(save_settings(InputSettings{}, dir_));
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(read_bytes(), distinct_bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST(SettingsFullDisk, FailedSaveLeavesTheOldFileWholeAndNoTemporaryFile) {
    platform::testing::TinyFileSystem disk("16k");
    ASSERT_TRUE(save_settings(distinct_settings(), disk.dir()));
    // The disk is filled only after the first save, so that there is an old record to preserve.
    disk.fill();
    EXPECT_FALSE(save_settings(InputSettings{}, disk.dir()));
    const std::string bytes = disk.read(std::string(settings_file_name));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), distinct_bytes);
    EXPECT_EQ(disk.names(), std::vector<std::string>{std::string(settings_file_name)});
}

TEST_F(SettingsFile, FailedRenameLeavesNoTemporaryFile) {
    // A directory in the file's place cannot be replaced by a file.
    fs::create_directory(file());
    EXPECT_FALSE(save_settings(distinct_settings(), dir_));
    EXPECT_TRUE(fs::is_directory(file()));
    // The one entry left is the directory standing in the file's place.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST(AreaDivisor, HectaresPerSquaredUnit) {
    struct DivisorCase {
        float unit_size;
        float divisor;
    };
    // Each quotient and its square are exact in a single, for example 100 / 0.5 = 200 and 200^2 =
    // 40000, so the comparison can be exact.
    constexpr DivisorCase cases[] = {{10.0f, 100.0f}, {20.0f, 25.0f}, {1.0f, 10000.0f}, {100.0f, 1.0f}, {0.5f, 40000.0f}};
    for (const DivisorCase& c : cases) {
        SCOPED_TRACE(c.unit_size);
        EXPECT_EQ(compute_area_divisor(c.unit_size), c.divisor);
    }
    // 3 m: (100/3)^2 = 1111.11..., rounded once to a single.
    EXPECT_FLOAT_EQ(compute_area_divisor(3.0f), 1111.1111f);
}

TEST(UnitSizeUsable, OnlyPositiveFiniteSizes) {
    EXPECT_TRUE(unit_size_usable(0.01f));
    EXPECT_TRUE(unit_size_usable(100.0f));
    EXPECT_FALSE(unit_size_usable(0.0f));
    EXPECT_FALSE(unit_size_usable(-1.0f));
    EXPECT_FALSE(unit_size_usable(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(unit_size_usable(std::numeric_limits<float>::quiet_NaN()));
    // Sizes whose area divisor a single cannot hold: it would be infinite or 0.
    EXPECT_FALSE(unit_size_usable(std::numeric_limits<float>::denorm_min()));
    // (100 / 1e-18)^2 = 1e40, above the largest single of about 3.4e38.
    EXPECT_FALSE(unit_size_usable(1e-18f));
    // (100 / 1e30)^2 = 1e-56, which rounds to 0 even among the subnormal singles.
    EXPECT_FALSE(unit_size_usable(1e30f));
    EXPECT_FALSE(unit_size_usable(std::numeric_limits<float>::max()));
    // The extremes that still give a finite, positive divisor.
    EXPECT_TRUE(unit_size_usable(1e-17f));
    // (100 / 1e20)^2 = 1e-36 is still a normal single; at the other end, 1e-17 gives 1e38, just
    // within range.
    EXPECT_TRUE(unit_size_usable(1e20f));
}

}  // namespace
}  // namespace zavel::data
