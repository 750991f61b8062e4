// Every kind of output through the real program on a full disk: the settings file, a coordinate
// file, a GIS layer, the printer file and a picture each fail with their message, and the file that was there
// stays byte for byte, with no temporary file beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/full_disk.h"
#include "zavel_run.h"

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;
using platform::testing::TinyFileSystem;

struct OutputCase {
    const char* kind;
    const char* file;     // the output that is there before the run
    const char* script;   // its <Snap> comes while the message is up
    const char* message;  // on row 10
    const char* written;  // the file the script writes when there is room
};

const OutputCase output_cases[] = {
    {"settings file", "Sch10_28.SET", "INN<Enter><Enter><Enter><Enter><Enter><Enter>Y<Snap>Q",
     "Error - Settings not saved", "Sch10_28.SET"},
    {"coordinate file", "ranges.out", "FBIRDS.DAT<Enter>RFM1<Enter>ranges.out<Enter><Snap>QQ",
     "Problem with file write", "ranges.out"},
    {"GIS layer", "ranges.shp", "FBIRDS.DAT<Enter>RFA1<Enter>ranges.shp<Enter><Snap>QQ", "Problem with file write",
     "ranges.shp"},
    // Esc ends the dump after its first row, so that no later key is taken by the dump's key tests;
    // the in-process print tests cover whole dumps.
    {"printer file", "zavel.prn", "FBIRDS.DAT<Enter>RM<Alt-P><Esc><Snap><Idle 1> Q",
     "Error - Printing to zavel.prn failed", "zavel.prn"},
    {"picture", "zavel-001.png", "FBIRDS.DAT<Enter>RM<Alt-S><Snap><Idle 1> Q",
     "Error - Picture zavel-002.png not saved", "zavel-002.png"},
};

TEST(SafeOutputs, FullDiskLeavesEveryOldOutputWhole) {
    for (const OutputCase& c : output_cases) {
        SCOPED_TRACE(c.kind);
        ZavelRun run;
        TinyFileSystem disk(fs::path(run.work()), "64k");
        if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here for the program's directory";
        run.copy_points_file("BIRDS.DAT");
        // Bytes no output of the program would write: any change shows.
        std::string old_bytes;
        for (int i = 0; i < 300; ++i) old_bytes.push_back(static_cast<char>((i * 7) % 256));
        ASSERT_TRUE(disk.write(c.file, old_bytes));
        const std::vector<std::string> names = disk.names();
        disk.fill();
        ASSERT_EQ(run.run(c.script), 0);
        ASSERT_GE(run.snap_count(), 1u);
        EXPECT_TRUE(run.snap(1).row_has(10, utf32(c.message)));
        EXPECT_EQ(disk.read(c.file), old_bytes);
        EXPECT_EQ(disk.names(), names);
        // With room again the same keys write the output.
        disk.unfill();
        ASSERT_EQ(run.run(c.script), 0);
        EXPECT_FALSE(run.snap(1).row_has(10, utf32(c.message)));
        EXPECT_TRUE(fs::exists(disk.dir() / c.written));
        EXPECT_NE(disk.read(c.written), old_bytes);
    }
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The File output's name is refused when it is the loaded file, however it is written, and asked for again.
TEST(SafeOutputs, FileOutputNeverReplacesTheLoadedFile) {
    struct LoadedCase {
        const char* name;
        const char* script;
    };
    const LoadedCase cases[] = {
        {"the same name", "FBIRDS.DAT<Enter>RFM1<Enter>BIRDS.DAT<Enter><Snap><Esc>QQ"},
        {"another case", "FBIRDS.DAT<Enter>RFM1<Enter>birds.dat<Enter><Snap><Esc>QQ"},
        {"another path", "FBIRDS.DAT<Enter>RFM1<Enter>sub\\..\\BIRDS.DAT<Enter><Snap><Esc>QQ"},
        {"a layer name after it", "FBIRDS.DAT<Enter>RFA1<Enter>BIRDS.DAT<Enter><Snap>ranges.shp<Enter>QQ"},
    };
    for (const LoadedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZavelRun run;
        run.copy_points_file("BIRDS.DAT");
        fs::create_directory(fs::path(run.work()) / "sub");
        const std::string before = file_bytes(run.work() + "BIRDS.DAT");
        ASSERT_EQ(run.run(c.script), 0);
        ASSERT_GE(run.snap_count(), 1u);
        EXPECT_TRUE(run.snap(1).row_has(10, utf32("Error - That is the loaded file; choose another name")));
        EXPECT_EQ(file_bytes(run.work() + "BIRDS.DAT"), before);
    }
    // The name asked for again takes the output.
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    ASSERT_EQ(run.run("FBIRDS.DAT<Enter>RFA1<Enter>BIRDS.DAT<Enter>ranges.shp<Enter>QQ"), 0);
    EXPECT_TRUE(fs::exists(fs::path(run.work()) / "ranges.shp"));
}

}  // namespace
}  // namespace zavel::testing
