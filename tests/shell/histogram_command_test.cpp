// The main menu's 3D histogram command through the real program on the headless presenter.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zavel_run.h"

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;

// The dump directory of a run: run/dump beside the work directory.
fs::path dump_dir(const ZavelRun& run) { return fs::path(run.work()).parent_path().parent_path() / "run" / "dump"; }

std::vector<std::uint8_t> read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t big_endian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

TEST(HistogramCommand, DrawsThePageChangesTheMeshAndPutsTheMenuBack) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    ASSERT_EQ(run.run("FBIRDS.DAT<Enter><Snap>3<Snap><Enter><Snap><PgUp><Snap><Esc><Snap>Q"), 0);
    ASSERT_EQ(run.snap_count(), 5u);
    const fs::path dump = dump_dir(run);
    // The mesh size window, then two pages as PNG: 640 x 480, and different after PgUp.
    EXPECT_EQ(run.snap(2).text(11, 9, 24), utf32("The Mesh size (5-50)  : "));
    EXPECT_FALSE(fs::exists(dump / "001.png"));
    EXPECT_FALSE(fs::exists(dump / "002.png"));
    const std::vector<std::uint8_t> first = read_bytes(dump / "003.png");
    const std::vector<std::uint8_t> second = read_bytes(dump / "004.png");
    ASSERT_GT(first.size(), 24u);
    ASSERT_GT(second.size(), 24u);
    EXPECT_EQ(std::string(first.begin() + 1, first.begin() + 4), "PNG");
    EXPECT_EQ(big_endian(first, 16), 640u);
    EXPECT_EQ(big_endian(first, 20), 480u);
    EXPECT_NE(first, second);
    // Back at the menu: no page, and the screen below the menu lines as before the command.
    EXPECT_FALSE(fs::exists(dump / "005.png"));
    const Snap before = run.snap(1);
    const Snap after = run.snap(5);
    for (int row = 3; row <= 25; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(after.rows[static_cast<std::size_t>(row - 1)], before.rows[static_cast<std::size_t>(row - 1)]);
        EXPECT_EQ(after.attributes[static_cast<std::size_t>(row - 1)],
                  before.attributes[static_cast<std::size_t>(row - 1)]);
    }
    EXPECT_EQ(after.text(1, 2, 22), utf32("3D histogram to screen"));
}

TEST(HistogramCommand, AllFixesAtOnePlaceGiveAMessageAndNoPage) {
    ZavelRun run;
    const std::string fix = "A12 FIX   01  04   89   001                     34515  451239\r\n";
    std::string file;
    for (int i = 0; i < 6; ++i) file += fix;
    run.write_file("ONE.DAT", file);
    ASSERT_EQ(run.run("FONE.DAT<Enter>3<Snap>x<Snap>Q"), 0);
    ASSERT_EQ(run.snap_count(), 2u);
    EXPECT_TRUE(run.snap(1).row_has(10, utf32("Error - All fixes at one place")));
    EXPECT_FALSE(fs::exists(dump_dir(run) / "001.png"));
    // After the message the menu is back as it was, without the mesh size window.
    EXPECT_FALSE(run.snap(2).row_has(10, utf32("Error - All fixes at one place")));
    EXPECT_FALSE(run.snap(2).row_has(9, utf32("Mesh size")));
}

TEST(HistogramCommand, WithoutAFileItIsRefused) {
    ZavelRun run;
    ASSERT_EQ(run.run("3<Snap>Q"), 0);
    EXPECT_TRUE(run.snap(1).row_has(10, utf32("No file selected")));
    EXPECT_FALSE(fs::exists(dump_dir(run) / "001.png"));
}

}  // namespace
}  // namespace zavel::testing
