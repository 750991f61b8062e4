// Every kind of output through the real program on a full disk: the settings file, a coordinate
// file, a GIS layer, the printer file and a picture each fail with their message, and the file that was there
// stays byte for byte, with no temporary file beside it.
#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
}  // namespace zavel::testing
