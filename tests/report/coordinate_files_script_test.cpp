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

}  // namespace
}  // namespace zavel::testing
