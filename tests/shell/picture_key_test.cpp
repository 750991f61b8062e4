// Alt+S through the real program on the headless presenter: every graphics page on every adapter
// is saved as the snap of the same page shows it, the page stays as it was, names go on from the
// pictures already there, and a picture that cannot be written says so and leaves the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/full_disk.h"
#include "tests/platform/png_read.h"
#include "zavel_run.h"

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;
using platform::testing::RgbImage;
using platform::testing::TinyFileSystem;

std::optional<RgbImage> decode(const fs::path& file) { return platform::testing::read_png_file(file); }

// Both pictures decode and hold the same pixels.
::testing::AssertionResult same_picture(const fs::path& a, const fs::path& b) {
    const std::optional<RgbImage> first = decode(a);
    const std::optional<RgbImage> second = decode(b);
    if (!first) return ::testing::AssertionFailure() << a << " does not decode";
    if (!second) return ::testing::AssertionFailure() << b << " does not decode";
    if (first->width != second->width || first->height != second->height)
        return ::testing::AssertionFailure() << "sizes differ: " << first->width << "x" << first->height << " and "
                                             << second->width << "x" << second->height;
    for (std::size_t i = 0; i < first->rgb.size(); ++i) {
        if (first->rgb[i] != second->rgb[i]) {
            const std::size_t pixel = i / 3;
            return ::testing::AssertionFailure() << "pixel " << pixel % static_cast<std::size_t>(first->width) << ","
                                                 << pixel / static_cast<std::size_t>(first->width) << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

// The names in the program's directory that look like saved pictures or temporary files.
std::vector<std::string> pictures_and_temporaries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("zavel-") || name.starts_with(".")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct AdapterCase {
    const char* name;
    std::vector<std::string> options;
    int width;
    int height;
};

// Each page is snapped, saved with Alt+S and snapped again before its own key goes on.
constexpr const char* every_page_script =
    "FBIRDS.DAT<Enter>"
    "RJ<Snap><Alt-S><Snap> "                    // Jennrich-Turner map
    "RM<Snap><Alt-S><Snap> "                    // MCP map
    "RAC<Snap><Alt-S><Snap> "                   // kernel contours
    "RAP<Snap><Alt-S><Snap><Esc>"               // kernel surface, which reads its own keys
    "3<Enter><Snap><Alt-S><Snap><Esc>"          // 3D histogram
    "TB0<Enter><Idle 10><Snap><Alt-S><Snap>xy"  // time path while it runs (no delays, so the snaps
                                                // come at the key reads): a key pauses, the next goes on
    "<Idle 200><Snap><Alt-S><Snap> "            // time path at its end
    "Q";
constexpr unsigned page_count = 7;

TEST(PictureKey, EveryPageOnEveryAdapterIsSavedAsItsSnapShowsIt) {
    const AdapterCase cases[] = {
        {"VGA", {}, 640, 480},
        {"EGA", {"--ega"}, 640, 350},
        {"Hercules", {"--mono"}, 720, 348},
    };
    for (const AdapterCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZavelRun run;
        run.copy_points_file("BIRDS.DAT");
        ASSERT_EQ(run.run(every_page_script, c.options), 0);
        ASSERT_EQ(run.snap_count(), 2 * page_count);
        std::vector<std::string> expected_names;
        for (unsigned k = 1; k <= page_count; ++k) {
            SCOPED_TRACE("page " + std::to_string(k));
            char name[32];
            std::snprintf(name, sizeof name, "zavel-%03u.png", k);
            expected_names.emplace_back(name);
            const fs::path saved = fs::path(run.work()) / name;
            const std::optional<RgbImage> picture = decode(saved);
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->width, c.width);
            EXPECT_EQ(picture->height, c.height);
            // The picture is the page the snap before it shows, and the page has not changed.
            EXPECT_TRUE(same_picture(saved, run.snap_image(2 * k - 1)));
            EXPECT_TRUE(same_picture(saved, run.snap_image(2 * k)));
        }
        // No picture shows the same page twice: each is its own page.
        for (unsigned a = 1; a < page_count; ++a)
            EXPECT_FALSE(
                same_picture(fs::path(run.work()) / expected_names[a - 1], fs::path(run.work()) / expected_names[a]))
                << a;
        EXPECT_EQ(pictures_and_temporaries(run.work()), expected_names);
    }
}

TEST(PictureKey, NumbersGoOnAfterThePicturesThereAndOldOnesStay) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    run.write_file("zavel-003.png", "three");
    run.write_file("zavel-041.png", "forty-one");
    run.write_file("zavel-7.png", "not one of ours");
    ASSERT_EQ(run.run("FBIRDS.DAT<Enter>RM<Alt-S><Alt-S><Snap> Q"), 0);
    EXPECT_EQ(
        pictures_and_temporaries(run.work()),
        (std::vector<std::string>{"zavel-003.png", "zavel-041.png", "zavel-042.png", "zavel-043.png", "zavel-7.png"}));
    EXPECT_TRUE(same_picture(fs::path(run.work()) / "zavel-042.png", run.snap_image(1)));
    EXPECT_TRUE(same_picture(fs::path(run.work()) / "zavel-043.png", run.snap_image(1)));
    std::ifstream old(fs::path(run.work()) / "zavel-041.png");
    std::string text;
    std::getline(old, text);
    EXPECT_EQ(text, "forty-one");
}

TEST(PictureKey, TextScreensSaveNothing) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    // The main menu, a loaded file, the Range submenu: Alt+S is no key of theirs.
    ASSERT_EQ(run.run("<Alt-S>FBIRDS.DAT<Enter><Alt-S><Snap>R<Alt-S><Esc>Q"), 0);
    EXPECT_TRUE(pictures_and_temporaries(run.work()).empty());
    EXPECT_TRUE(run.snap(1).row_has(1, U"File"));
}

// How a disk can refuse the picture.
enum class Refusal { full, read_only };

TEST(PictureKey, APictureThatCannotBeWrittenSaysSoAndLeavesThePage) {
    for (const Refusal refusal : {Refusal::full, Refusal::read_only}) {
        SCOPED_TRACE(refusal == Refusal::full ? "full disk" : "read-only disk");
        ZavelRun run;
        TinyFileSystem disk(fs::path(run.work()), "64k");
        if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here for the program's directory";
        run.copy_points_file("BIRDS.DAT");
        if (refusal == Refusal::full) {
            disk.fill();
        } else {
            ASSERT_TRUE(disk.make_read_only());
        }
        // The page, Alt+S with its message on the text screen (snapped during its second), the
        // page again (the idle holds that snap back to the next key read).
        ASSERT_EQ(run.run("FBIRDS.DAT<Enter>RJ<Snap><Alt-S><Snap><Idle 1><Snap> Q"), 0);
        ASSERT_EQ(run.snap_count(), 3u);
        EXPECT_FALSE(fs::exists(run.snap_image(2)));
        EXPECT_TRUE(run.snap(2).row_has(10, U"Error - Picture zavel-001.png not saved"));
        EXPECT_TRUE(same_picture(run.snap_image(1), run.snap_image(3)));
        EXPECT_EQ(disk.names(), std::vector<std::string>{"BIRDS.DAT"});
    }
}

}  // namespace
}  // namespace zavel::testing
