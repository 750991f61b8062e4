// The coordinate files end to end: the real zavel loads a points file and writes every estimate
// through Range and File output, in DOS and UNIX line ends; the files are compared with reviewed
// ones (whose numbers coordinate_files_check.py verifies independently).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/shell/zavel_run.h"

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const fs::path golden_dir = fs::path(HOMERANGE_TEST_DIR) / "golden" / "coordinate_files";

// Compares a written file with golden/coordinate_files/<name> byte for byte, naming the first
// differing offset; HOMERANGE_UPDATE_GOLDEN=1 writes it for review instead.
void check_golden_file(const std::string& name, const std::string& written) {
    const fs::path golden = golden_dir / name;
    if (std::getenv("HOMERANGE_UPDATE_GOLDEN") != nullptr) {
        fs::create_directories(golden_dir);
        std::ofstream(golden, std::ios::binary) << written;
        return;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing: run with HOMERANGE_UPDATE_GOLDEN=1";
    const std::string expected = read_file(golden);
    const auto diff = std::mismatch(expected.begin(), expected.end(), written.begin(), written.end());
    EXPECT_TRUE(diff.first == expected.end() && diff.second == written.end())
        << name << " differs from " << golden << " at offset " << (diff.first - expected.begin());
}

// The settings record for HERON.DAT (X in 1-6, Y in 8-14, no names or dates) with 10 m per unit.
std::string heron_settings() {
    const unsigned char bytes[17] = {2, 1, 3, 0, 16, 11, 12, 20, 21, 1, 6, 8, 14, 0x00, 0x00, 0x20, 0x41};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// One file from the submenu: the bar key, the level number, the name.
std::string choice(char key, char level, const std::string& name) {
    return std::string(1, key) + level + "<Enter>" + name + "<Enter>";
}

TEST(CoordinateFilesScript, EveryEstimateInBothLineEnds) {
    ZavelRun run;
    run.write_file("Sch10_28.SET", heron_settings());
    run.write_file("HERON.DAT", read_file(fs::path(HOMERANGE_TEST_DIR) / "fixtures" / "HERON.DAT"));
    const std::string script =
        "FHERON.DAT<Enter>RF" + choice('M', '1', "mcp_dos.out") + choice('J', '1', "jt95_dos.out") +
        choice('J', '2', "jt90_dos.out") + choice('J', '3', "jt75_dos.out") + choice('A', '1', "ak95_dos.out") +
        choice('A', '2', "ak90_dos.out") + choice('A', '3', "ak75_dos.out") + choice('A', '4', "ak50_dos.out") +
        choice('A', '5', "ak20_dos.out") + "U" + choice('M', '1', "mcp_unix.out") + choice('J', '1', "jt95_unix.out") +
        choice('A', '1', "ak95_unix.out") +
        // Out to the main menu and back: the line end is still UNIX.
        "QRF<Snap>" + choice('M', '1', "mcp_again.out") + "QQ";
    ASSERT_EQ(run.run(script), 0);

    const std::vector<std::string> names = {"mcp_dos.out",  "jt95_dos.out", "jt90_dos.out",  "jt75_dos.out",
                                            "ak95_dos.out", "ak90_dos.out", "ak75_dos.out",  "ak50_dos.out",
                                            "ak20_dos.out", "mcp_unix.out", "jt95_unix.out", "ak95_unix.out"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fs::path written = fs::path(run.work()) / name;
        ASSERT_TRUE(fs::exists(written));
        check_golden_file(name, read_file(written));
    }
    EXPECT_EQ(read_file(fs::path(run.work()) / "mcp_again.out"), read_file(fs::path(run.work()) / "mcp_unix.out"));
    ASSERT_EQ(run.snap_count(), 1u);
    EXPECT_EQ(run.snap(1).text(37, 11, 4), U"UNIX");
}

TEST(CoordinateFilesScript, BadNameIsAskedForAgainInTheSameWindow) {
    ZavelRun run;
    run.write_file("Sch10_28.SET", heron_settings());
    run.write_file("HERON.DAT", read_file(fs::path(HOMERANGE_TEST_DIR) / "fixtures" / "HERON.DAT"));
    ASSERT_EQ(run.run("FHERON.DAT<Enter>RFM1<Enter>missing\\hull.out<Enter><Snap>hull.out<Enter>QQ"), 0);
    ASSERT_EQ(run.snap_count(), 1u);
    // The snap comes during the message's second, over the file window; the second name is then
    // taken in the same window.
    const Snap message = run.snap(1);
    EXPECT_EQ(message.text(29, 10, 23), U"Problem with file write");
    EXPECT_EQ(message.text(11, 7, 17), U"The output file :");
    EXPECT_FALSE(fs::exists(fs::path(run.work()) / "missing"));
    EXPECT_EQ(read_file(fs::path(run.work()) / "hull.out"), read_file(golden_dir / "mcp_dos.out"));
}

// Names typed in the file window are PC characters that stand for their UTF-8 characters: the
// file is created with exactly the UTF-8 name typed (the script's UTF-8 is taken as the keys a
// UTF-8 terminal sends).
TEST(CoordinateFilesScript, Utf8NameIsCreatedExactlyAsTyped) {
    ZavelRun run;
    run.write_file("Sch10_28.SET", heron_settings());
    run.write_file("HERON.DAT", read_file(fs::path(HOMERANGE_TEST_DIR) / "fixtures" / "HERON.DAT"));
    const std::string name = "Höhe_ñandú_été.out";
    ASSERT_EQ(run.run("FHERON.DAT<Enter>RF" + choice('M', '1', name) + "QQ"), 0);
    std::vector<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(run.work()))
        if (entry.path().extension() == ".out") outputs.push_back(entry.path().filename().string());
    ASSERT_EQ(outputs, std::vector<std::string>{name});
    EXPECT_EQ(read_file(fs::path(run.work()) / name), read_file(golden_dir / "mcp_dos.out"));
}

// The field holds 30 characters: a further character is refused and the window says that the name
// is cut, until a backspace makes room; the name in the field is the one used, whole.
TEST(CoordinateFilesScript, LongNameIsVisiblyCutAndUsedAsShown) {
    ZavelRun run;
    run.write_file("Sch10_28.SET", heron_settings());
    run.write_file("HERON.DAT", read_file(fs::path(HOMERANGE_TEST_DIR) / "fixtures" / "HERON.DAT"));
    const std::string typed = "abcdefghij_klmnopqrst_uvwxyz_1234567";
    ASSERT_EQ(run.run("FHERON.DAT<Enter>RFM1<Enter>" + typed.substr(0, 30) + "<Snap>" + typed.substr(30) +
                      "<Snap><Backspace><Snap>Z<Enter>QQ"),
              0);
    ASSERT_EQ(run.snap_count(), 3u);
    const std::u32string note = U"Note - The name is cut at 30 characters";
    // Exactly full: no note yet.
    EXPECT_EQ(run.snap(1).text(29, 7, 30), utf32(typed.substr(0, 30)));
    EXPECT_FALSE(run.snap(1).row_has(8, note));
    // Refused characters: the field unchanged, the note under it.
    EXPECT_EQ(run.snap(2).text(29, 7, 31), utf32(typed.substr(0, 30)) + U" ");
    EXPECT_EQ(run.snap(2).text(29, 8, note.size()), note);
    // A backspace makes room: the note goes.
    EXPECT_EQ(run.snap(3).text(29, 7, 30), utf32(typed.substr(0, 29)) + U" ");
    EXPECT_EQ(run.snap(3).text(29, 8, note.size()), std::u32string(note.size(), U' '));
    const std::string used = typed.substr(0, 29) + "Z";
    EXPECT_EQ(read_file(fs::path(run.work()) / used), read_file(golden_dir / "mcp_dos.out"));
}

// The rings of an adaptive kernel file: each ring's coordinate lines, by ring number.
std::vector<std::pair<int, std::vector<std::string>>> kernel_rings(const std::string& file) {
    std::vector<std::pair<int, std::vector<std::string>>> rings;
    std::istringstream in(file);
    std::string line;
    bool in_ring = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "END") {
            in_ring = false;
        } else if (!in_ring) {
            rings.push_back({std::stoi(line), {}});
            in_ring = true;
        } else {
            rings.back().second.push_back(line);
        }
    }
    return rings;
}

// The example birds at 0.95 and 0.20: where a contour crossing lands on a grid node a "polygon" of
// one point repeated came out. The statistics page counts the real outlines and the file holds
// just those, numbered 1 and 2, each a ring of distinct positions.
TEST(CoordinateFilesScript, KernelFilesHoldNoPhantomPolygons) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    ASSERT_EQ(run.run("FBIRDS.DAT<Enter>RS<Snap><Esc>RF" + choice('A', '1', "ak95.out") + choice('A', '5', "ak20.out") +
                      "QQ"),
              0);
    ASSERT_EQ(run.snap_count(), 1u);
    const Snap page = run.snap(1);
    // Interior rows 14 and 18 (screen rows 18 and 22): level, area and polygon count.
    const std::pair<int, const char*> levels[] = {{18, "ak95.out"}, {22, "ak20.out"}};
    for (const auto& [row, name] : levels) {
        SCOPED_TRACE(name);
        const std::u32string shown = page.text(6 + 22, row, 9);
        EXPECT_EQ(shown, U"        2");
        const auto rings = kernel_rings(read_file(fs::path(run.work()) / name));
        ASSERT_EQ(rings.size(), 2u);
        for (std::size_t r = 0; r < rings.size(); ++r) {
            EXPECT_EQ(rings[r].first, static_cast<int>(r + 1));
            std::vector<std::string> distinct = rings[r].second;
            std::sort(distinct.begin(), distinct.end());
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
            EXPECT_GE(distinct.size(), 3u);
        }
    }
}

}  // namespace
}  // namespace zavel::testing
