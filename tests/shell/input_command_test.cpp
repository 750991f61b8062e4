// The Input command end to end: the dialog's fields, its refusals and the settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zavel_run.h"

namespace zavel::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The defaults, unit size 10.0 (0x41200000) low byte first.
const Bytes default_record = {2, 1, 3, 15, 16, 11, 12, 20, 21, 48, 53, 55, 61, 0x00, 0x00, 0x20, 0x41};


std::string enters(int n) {
    std::string keys;
    for (int i = 0; i < n; ++i) keys += "<Enter>";
    return keys;
}

class InputCommand : public ::testing::Test {
protected:
    std::string settings_path() const { return run_.work() + "Sch10_28.SET"; }
    bool settings_written() const { return std::filesystem::exists(settings_path()); }
    Bytes settings_bytes() const {
        std::ifstream in(settings_path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write_settings(const Bytes& bytes) const {
        run_.write_file("Sch10_28.SET", std::string(bytes.begin(), bytes.end()));
    }
    ZavelRun run_;
};

TEST_F(InputCommand, DialogShowsTheSettingsInItsLayout) {
    ASSERT_EQ(run_.run("I<Snap><Esc>Q"), 0);
    const Snap dialog = run_.snap(1);
    // Interior column c, row r is screen column 3 + c, row 3 + r.
    EXPECT_EQ(dialog.text(4, 4, 27), U"Input bird name ? (Y/N) : Y");
    EXPECT_EQ(dialog.text(33, 4, 22), U"Input date ? (Y/N) : Y");
    EXPECT_EQ(dialog.text(4, 6, 4), U"Name");
    EXPECT_EQ(dialog.text(4, 7, 21), U"   Start Col. =     1");
    EXPECT_EQ(dialog.text(4, 8, 21), U"   Stop Col.  =     3");
    EXPECT_EQ(dialog.text(33, 6, 5), U"Month");
    EXPECT_EQ(dialog.text(51, 7, 3), U" 15");
    EXPECT_EQ(dialog.text(33, 9, 3), U"Day");
    EXPECT_EQ(dialog.text(51, 11, 3), U" 12");
    EXPECT_EQ(dialog.text(33, 12, 4), U"Year");
    EXPECT_EQ(dialog.text(51, 14, 3), U" 21");
    EXPECT_EQ(dialog.text(4, 10, 1), U"X");
    EXPECT_EQ(dialog.text(22, 11, 3), U" 48");
    EXPECT_EQ(dialog.text(4, 13, 1), U"Y");
    EXPECT_EQ(dialog.text(22, 15, 3), U" 61");
    EXPECT_EQ(dialog.text(4, 17, 21), U"Unit size (m) = 10.00");
    EXPECT_EQ(dialog.text(4, 19, 19), U"Choose a printer: 2");
    EXPECT_EQ(dialog.text(6, 20, 33), U"0 = None, 1 = Epson, 2 = HP Laser");
    EXPECT_EQ(dialog.text(3, 3, 1), U"╔");
    EXPECT_EQ(dialog.text(56, 22, 1), U"╝");
}

TEST_F(InputCommand, NoToBothQuestionsThenYesSavesNoNameAndNoDate) {
    ASSERT_EQ(run_.run("INN" + enters(6) + "<Snap>Y<Snap>Q"), 0);
    const Snap question = run_.snap(1);
    EXPECT_TRUE(question.row_has(21, U"Save changes to file? (Y/N)"));
    EXPECT_EQ(question.text(4, 4, 27), U"Input bird name ? (Y/N) : N");
    Bytes expected = default_record;
    expected[1] = 0;  // name start
    expected[3] = 0;  // month start
    EXPECT_EQ(settings_bytes(), expected);
    // The dialog is gone and the main screen is back.
    EXPECT_FALSE(run_.snap(2).row_has(21, U"Save changes"));
}

TEST_F(InputCommand, TheSavedSettingsAreReadAtStartUp) {
    // Name 0..2, no date, X 9..29, Y 31..51, unit 12.5 (0x41480000), Epson.
    write_settings({1, 0, 2, 0, 4, 5, 6, 7, 8, 9, 29, 31, 51, 0x00, 0x00, 0x48, 0x41});
    ASSERT_EQ(run_.run("I<Snap><Esc>Q"), 0);
    const Snap dialog = run_.snap(1);
    EXPECT_EQ(dialog.text(4, 4, 27), U"Input bird name ? (Y/N) : N");
    EXPECT_EQ(dialog.text(33, 4, 22), U"Input date ? (Y/N) : N");
    EXPECT_EQ(dialog.text(22, 11, 3), U"  9");
    EXPECT_EQ(dialog.text(22, 15, 3), U" 51");
    EXPECT_EQ(dialog.text(4, 17, 21), U"Unit size (m) = 12.50");
    EXPECT_EQ(dialog.text(4, 19, 19), U"Choose a printer: 1");
}

TEST_F(InputCommand, ShortOrDamagedSettingsFilesGiveTheDefaults) {
    const Bytes sixteen(default_record.begin(), default_record.end() - 1);
    Bytes zero_unit = {1, 0, 2, 0, 4, 5, 6, 7, 8, 9, 29, 31, 51, 0, 0, 0, 0};
    for (const Bytes& bytes : {sixteen, zero_unit}) {
        SCOPED_TRACE(bytes.size());
        write_settings(bytes);
        ASSERT_EQ(run_.run("I<Snap><Esc>Q"), 0);
        const Snap dialog = run_.snap(1);
        EXPECT_EQ(dialog.text(4, 4, 27), U"Input bird name ? (Y/N) : Y");
        EXPECT_EQ(dialog.text(22, 11, 3), U" 48");
        EXPECT_EQ(dialog.text(4, 17, 21), U"Unit size (m) = 10.00");
        // The file is only read.
        EXPECT_EQ(settings_bytes(), bytes);
    }
}

TEST_F(InputCommand, EscapeAtThePrinterLeavesEverythingUnchanged) {
    // Name 5..7, no date, X and Y kept, unit 20, then escape at the printer field; then a
    // second dialog keeps every field and saves: the file holds the defaults.
    ASSERT_EQ(run_.run("IY5<Enter>7<Enter>N" + enters(4) + "20<Enter><Esc>" + "IY" + enters(2) + "Y" + enters(12) + "<Snap>YQ"), 0);
    EXPECT_EQ(run_.snap(1).text(4, 4, 27), U"Input bird name ? (Y/N) : Y");
    EXPECT_EQ(settings_bytes(), default_record);
}

TEST_F(InputCommand, EscapeLeavesTheFileUnwrittenAndTheDataUnloaded) {
    run_.copy_points_file("DATA.TXT");
    ASSERT_EQ(run_.run("FDATA.TXT<Enter>I<Esc>S<Snap>Q"), 0);
    EXPECT_FALSE(settings_written());
    EXPECT_TRUE(run_.snap(1).row_has(10, U"No file selected"));
}

// After the dialog the data must be read again: the status rows no longer name the file, as
// after a failed load (the template back to the home directory's, the file "???"), whether the
// dialog was confirmed or left with escape.
TEST_F(InputCommand, StatusRowsAreResetAsAfterAFailedLoad) {
    run_.copy_points_file("sub/DATA.TXT");
    const std::u32string home_template = utf32(run_.work() + "*.*");
    const std::u32string no_file = U"The file: ???" + std::u32string(67, U' ');
    for (const std::string& input : {std::string("I<Esc>"), "IY" + enters(2) + "Y" + enters(12) + "N"}) {
        SCOPED_TRACE(input);
        ASSERT_EQ(run_.run("FSUB\\DATA.TXT<Enter><Snap>" + input + "<Snap>Q"), 0);
        const Snap loaded = run_.snap(1);
        EXPECT_EQ(loaded.text(1, 25, 19), U"The file: DATA.TXT ");
        EXPECT_EQ(loaded.text(1, 24, home_template.size() - 3), home_template.substr(0, home_template.size() - 3));
        EXPECT_NE(loaded.text(1, 24, home_template.size()), home_template);
        const Snap after = run_.snap(2);
        EXPECT_EQ(after.text(1, 24, 80), home_template + std::u32string(80 - home_template.size(), U' '));
        EXPECT_EQ(after.text(1, 25, 80), no_file);
    }
}

TEST_F(InputCommand, NoKeepsTheChangesForTheRunWithoutWriting) {
    // X start 40 (stop kept at 53, within 40..60), answer N: nothing written, but the next
    // dialog shows 40.
    ASSERT_EQ(run_.run("IY" + enters(2) + "Y" + enters(6) + "40<Enter>" + enters(5) + "N" + "I<Snap><Esc>Q"), 0);
    EXPECT_FALSE(settings_written());
    EXPECT_EQ(run_.snap(1).text(22, 11, 3), U" 40");
}

TEST_F(InputCommand, NameStopBeyondStartPlusTwoIsRefused) {
    // Start kept at 1; stop 4 is refused (1..3), any key goes back to the field, 2 is taken.
    ASSERT_EQ(run_.run("IY<Enter>4<Enter><Snap> 2<Enter>N" + enters(6) + "Y" + "Q"), 0);
    const Snap refused = run_.snap(1);
    EXPECT_TRUE(refused.row_has(9, U"Error - Value out of Bounds"));
    EXPECT_TRUE(refused.row_has(10, U"1.00 ≤ X ≤ 3.00"));
    EXPECT_TRUE(refused.row_has(11, U"Hit Any Key to Continue, <ESC> to Quit"));
    Bytes expected = default_record;
    expected[2] = 2;
    expected[3] = 0;
    EXPECT_EQ(settings_bytes(), expected);
}

TEST_F(InputCommand, CoordinateSpanAndUnitSizeZeroAreRefused) {
    // X stop 69 is beyond 48 + 20; a unit size of 0 has no area divisor and is refused too.
    ASSERT_EQ(run_.run("INN<Enter>69<Enter><Snap> 68<Enter>" + enters(2) + "0<Enter><Snap> 20<Enter><Enter>YQ"), 0);
    EXPECT_TRUE(run_.snap(1).row_has(10, U"48.00 ≤ X ≤ 68.00"));
    const Snap unit = run_.snap(2);
    EXPECT_TRUE(unit.row_has(9, U"Error - Value out of Bounds"));
    EXPECT_TRUE(unit.row_has(10, U"0.01 ≤ X ≤ 100.00"));
    // Unit size 20 is 0x41A00000.
    const Bytes expected = {2, 0, 3, 0, 16, 11, 12, 20, 21, 48, 68, 55, 61, 0x00, 0x00, 0xA0, 0x41};
    EXPECT_EQ(settings_bytes(), expected);
}

TEST_F(InputCommand, EscapeInTheErrorBoxAbortsTheDialog) {
    ASSERT_EQ(run_.run("IY<Enter>9<Enter><Esc>I<Snap><Esc>Q"), 0);
    EXPECT_FALSE(settings_written());
    EXPECT_EQ(run_.snap(1).text(4, 8, 21), U"   Stop Col.  =     3");
}

}  // namespace
}  // namespace zavel::testing
