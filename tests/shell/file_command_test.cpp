// The File command end to end: the real program on key scripts over a directory of files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "zavel/platform/cp437.h"
#include "zavel_run.h"

namespace zavel::testing {
namespace {

constexpr std::uint8_t name_colour = 0x3F;       // list names on a colour display
constexpr std::uint8_t highlight_colour = 0x1C;  // the highlighted name

int entry_col(int i) { return ((i - 1) / 11) * 15 + 3; }
int entry_row(int i) { return (i - 1) % 11 + 2; }

// The number of the one entry shown highlighted among the first n of a page, 0 when none is.
int highlighted_entry(const Snap& snap, int n) {
    int found = 0;
    for (int i = 1; i <= n; ++i) {
        if (snap.attr(entry_col(i), entry_row(i)) != highlight_colour) continue;
        EXPECT_EQ(found, 0) << "entries " << found << " and " << i << " are both highlighted";
        found = i;
    }
    return found;
}

std::string numbered(const char* prefix, int i, int digits, const char* extension) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%0*d%s", prefix, digits, i, extension);
    return buffer;
}

std::u32string u32(const std::string& text) { return utf32(text); }

// The frame's top row of a page w columns wide.
std::u32string top_frame(int w) { return U"╔" + std::u32string(static_cast<std::size_t>(w - 2), U'═') + U"╗"; }

// The home directory holds 120 files F001.DAT..F120.DAT, a directory of 30 files, a points file
// DATA.TXT and a directory with one more points file.
class FileCommand : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 1; i <= 120; ++i) run_.write_file(numbered("F", i, 3, ".DAT"), "x\n");
        for (int i = 1; i <= 30; ++i) run_.write_file(numbered("thirty/T", i, 2, ".DAT"), "x\n");
    }
    ZavelRun run_;
};

TEST_F(FileCommand, EmptyEntryListsTheTemplateInPagesOf55) {
    ASSERT_EQ(run_.run("F<Snap><Enter><Snap><PgDn><Snap><PgDn><Snap><PgUp><Snap><Esc><Snap>Q"), 0);
    ASSERT_EQ(run_.snap_count(), 6u);

    const Snap entry = run_.snap(1);
    EXPECT_TRUE(entry.row_has(6, U"Enter the file name-- may include path/template, wildcards"));
    EXPECT_TRUE(entry.row_has(7, U" <CR> uses current template, 0\\ uses home directory, <ESC> aborts"));
    EXPECT_EQ(entry.text(1, 24, 80), u32(run_.work() + "*.*") + std::u32string(80 - run_.work().size() - 3, U' '));

    const Snap page1 = run_.snap(2);
    EXPECT_EQ(page1.text(1, 1, 79), top_frame(79));
    EXPECT_EQ(page1.text(entry_col(1), entry_row(1), 8), U"F001.DAT");
    EXPECT_EQ(page1.text(entry_col(12), entry_row(12), 8), U"F012.DAT");
    EXPECT_EQ(page1.text(entry_col(55), entry_row(55), 8), U"F055.DAT");
    EXPECT_EQ(page1.text(7, 17, 16), U"PgDn for more,  ");
    EXPECT_FALSE(page1.row_has(17, U"PgUp"));
    EXPECT_EQ(highlighted_entry(page1, 55), 1);
    EXPECT_EQ(page1.attr(entry_col(1) + 7, entry_row(1)), highlight_colour);  // the name's 8 cells
    EXPECT_EQ(page1.attr(entry_col(1) + 8, entry_row(1)), name_colour);

    const Snap page2 = run_.snap(3);
    EXPECT_EQ(page2.text(entry_col(1), entry_row(1), 8), U"F056.DAT");
    EXPECT_EQ(page2.text(7, 17, 31), U"PgDn for more, PgUp to go back ");

    const Snap page3 = run_.snap(4);
    EXPECT_EQ(page3.text(1, 1, 18), top_frame(18));
    EXPECT_NE(page3.text(19, 1, 1), U"═");  // the wider frame of page 2 is gone
    EXPECT_EQ(page3.text(1, 13, 18), U"╚" + std::u32string(16, U'═') + U"╝");
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page3.text(entry_col(i), entry_row(i), 8), u32(numbered("F", 110 + i, 3, ".DAT")));
    }
    EXPECT_EQ(page3.text(entry_col(11), entry_row(11), 8), U"        ");
    EXPECT_EQ(page3.text(7, 17, 16), U"PgUp to go back ");
    EXPECT_FALSE(page3.row_has(17, U"PgDn"));

    EXPECT_EQ(run_.snap(5).text(entry_col(1), entry_row(1), 8), U"F056.DAT");

    // Escape closes the list and leaves no file chosen.
    const Snap after = run_.snap(6);
    EXPECT_EQ(after.text(1, 3, 5), U"░░░░░");
    EXPECT_EQ(after.text(1, 25, 14), U"The file: ??? ");
}

TEST_F(FileCommand, ArrowKeysMoveWithTheWrapRulesOnAPageOf30) {
    ASSERT_EQ(run_.run("FTHIRTY<Enter><Down><Down><Snap><Left><Snap><Right><Snap><Up><Up><Up><Snap>"
                       "<Down><Snap><Right><Right><Snap><Right><Snap><Left><Snap><Esc>Q"),
              0);
    const int expected[] = {3, 25, 3, 30, 1, 23, 1, 23};
    ASSERT_EQ(run_.snap_count(), std::size(expected));
    for (unsigned s = 1; s <= std::size(expected); ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(highlighted_entry(run_.snap(s), 30), expected[s - 1]);
    }
    // The entry left behind gets the name colour back on all 12 cells.
    const Snap moved = run_.snap(2);
    for (int c = 0; c < 12; ++c) EXPECT_EQ(moved.attr(entry_col(3) + c, entry_row(3)), name_colour);
}

TEST_F(FileCommand, DirectoryNameListsItsFilesWithOrWithoutSeparator) {
    for (const char* typed : {"THIRTY", "thirty\\", "THIRTY/"}) {
        SCOPED_TRACE(typed);
        ASSERT_EQ(run_.run(std::string("F") + typed + "<Enter><Snap><Esc>Q"), 0);
        const Snap page = run_.snap(1);
        EXPECT_EQ(page.text(1, 1, 48), top_frame(48));
        EXPECT_EQ(page.text(entry_col(1), entry_row(1), 7), U"T01.DAT");
        EXPECT_EQ(page.text(entry_col(30), entry_row(30), 7), U"T30.DAT");
        EXPECT_FALSE(page.row_has(17, U"PgDn"));
    }
}

TEST_F(FileCommand, NameWithoutExtensionBecomesATemplate) {
    for (const char* name : {"ext/BIRD1.DAT", "ext/BIRD1.TXT", "ext/Bird1", "ext/BIRD10.DAT", "ext/BIRD.DAT"})
        run_.write_file(name, "x\n");
    ASSERT_EQ(run_.run("FEXT\\BIRD1<Enter><Snap><Esc>Q"), 0);
    const Snap page = run_.snap(1);
    EXPECT_EQ(page.text(1, 1, 18), top_frame(18));
    EXPECT_EQ(page.text(entry_col(1), entry_row(1), 12), U"BIRD1.DAT   ");
    EXPECT_EQ(page.text(entry_col(2), entry_row(2), 12), U"BIRD1.TXT   ");
    EXPECT_EQ(page.text(entry_col(3), entry_row(3), 12), U"Bird1       ");
    EXPECT_EQ(page.text(entry_col(4), entry_row(4), 12), U"            ");
}

TEST_F(FileCommand, HomeDirectoryPrefixAndRelativeNames) {
    run_.copy_points_file("DATA.TXT");
    run_.copy_points_file("birds/b1.dat");
    // With b1.dat (typed upper-cased) as the current file, 0\DATA.TXT is the one in the home
    // directory, while a plain DATA.TXT is looked for beside b1.dat and is not there.
    ASSERT_EQ(run_.run("FBIRDS\\B1.DAT<Enter><Snap>F0\\DATA.TXT<Enter><Snap>"
                       "FBIRDS\\B1.DAT<Enter>FDATA.TXT<Enter><Snap><Idle 1><Snap>Q"),
              0);
    ASSERT_EQ(run_.snap_count(), 4u);

    const Snap first = run_.snap(1);
    EXPECT_EQ(first.text(1, 25, 17), U"The file: b1.dat ");
    EXPECT_EQ(first.text(1, 24, 80).substr(0, run_.work().size() + 13), u32(run_.work() + "birds/b1.dat "));

    const Snap home = run_.snap(2);
    EXPECT_EQ(home.text(1, 25, 19), U"The file: DATA.TXT ");
    EXPECT_EQ(home.text(1, 24, 80).substr(0, run_.work().size() + 9), u32(run_.work() + "DATA.TXT "));

    EXPECT_TRUE(run_.snap(3).row_has(10, U"Error - Path not found"));
    // Nothing chosen: the selection is back at its start.
    const Snap reset = run_.snap(4);
    EXPECT_EQ(reset.text(1, 25, 14), U"The file: ??? ");
    EXPECT_EQ(reset.text(1, 24, 80).substr(0, run_.work().size() + 4), u32(run_.work() + "*.* "));
}

TEST_F(FileCommand, ChoosingFromTheListLoadsTheFile) {
    run_.copy_points_file("birds/bird.dat");
    run_.write_file("birds/short.dat", "A12 FIX   01  04   89   001                     34515  451239\r\n");
    ASSERT_EQ(run_.run("FBIRDS\\*.DAT<Enter><Enter><Snap>S<Snap><Esc>"
                       "F<Enter><Down><Enter><Snap><Idle 1><Snap>Q"),
              0);
    const Snap loaded = run_.snap(1);
    EXPECT_EQ(loaded.text(1, 25, 19), U"The file: bird.dat ");
    EXPECT_EQ(loaded.text(1, 24, 80).substr(0, run_.work().size() + 12), u32(run_.work() + "birds/*.DAT "));
    // S runs with a file loaded: the Schoener page counts the fixes.
    EXPECT_FALSE(run_.snap(2).row_has(10, U"No file selected"));
    EXPECT_TRUE(run_.snap(2).row_has(5, U"75 points"));

    // One fix is too few: the message, then the selection back at its start.
    EXPECT_TRUE(run_.snap(3).row_has(10, U"Too few points"));
    const Snap reset = run_.snap(4);
    EXPECT_EQ(reset.text(1, 25, 14), U"The file: ??? ");
    EXPECT_EQ(reset.text(1, 24, 80).substr(0, run_.work().size() + 4), u32(run_.work() + "*.* "));
}

// 105 animal runs: the load succeeds with runs beyond the 100th joined to it, and the note says so
// after the first such load only.
TEST_F(FileCommand, MoreThanOneHundredRunsAreNotedOnce) {
    std::string points;
    for (int i = 1; i <= 105; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%03d FIX   01  04   89   001                     %5d  %6d\r\n", i,
                      34500 + i, 451200 + (i * 7) % 50);
        points += line;
    }
    run_.write_file("runs.dat", points);
    ASSERT_EQ(run_.run("FRUNS.DAT<Enter><Snap><Idle 1><Snap>FRUNS.DAT<Enter><Snap>Q"), 0);
    ASSERT_EQ(run_.snap_count(), 3u);
    EXPECT_TRUE(run_.snap(1).row_has(10, U"Note - Over 100 birds: the rest join bird 100"));
    EXPECT_EQ(run_.snap(2).text(1, 25, 19), U"The file: runs.dat ");
    EXPECT_FALSE(run_.snap(3).row_has(10, U"Note - Over 100 birds"));
    EXPECT_EQ(run_.snap(3).text(1, 25, 19), U"The file: runs.dat ");
}

TEST_F(FileCommand, LongNamesAreShownShortenedAndOpenedWhole) {
    const std::string dir = "a_directory_with_a_name_long_enough_to_overflow_the_template_row";
    run_.copy_points_file(dir + "/Long_Bird_File_Name.dat");
    ASSERT_EQ(run_.run("F" + dir + "<Enter><Snap><Enter><Snap>Q"), 0);
    const Snap list = run_.snap(1);
    // Cut in the middle: the start and the end of the name stay.
    EXPECT_EQ(list.text(entry_col(1), entry_row(1), 13), U"Long~ame.dat ");
    EXPECT_EQ(list.attr(entry_col(1) + 11, entry_row(1)), highlight_colour);

    const Snap loaded = run_.snap(2);
    EXPECT_EQ(loaded.text(1, 25, 35), U"The file: Long_Bird_File_Name.dat  ");
    const std::string template_text = run_.work() + dir + "/*.*";
    ASSERT_GT(template_text.size(), 80u);
    // The template keeps its first 31 and its last 48 characters, the pattern among them.
    EXPECT_EQ(loaded.text(1, 24, 80),
              u32(template_text.substr(0, 31) + "~" + template_text.substr(template_text.size() - 48)));
}

// 45 files whose names differ only near their end: the list shortens each in the middle, so the
// entries stay apart ("ANIM~_01.PTS" ...), and choosing one loads that file; the status row
// shortens a name too long for it the same way.
TEST_F(FileCommand, LongNamesDifferingAtTheirEndStayDistinguishable) {
    ZavelRun run;
    for (int i = 1; i <= 45; ++i) run.write_file(numbered("ANIMAL_WITH_LONG_NAME_", i, 2, ".PTS"), "x\n");
    run.copy_points_file("ANIMAL_WITH_LONG_NAME_46.PTS");
    const std::string very_long = "Tracking_of_the_radio_collared_female_in_the_northern_valley_spring.dat";
    run.copy_points_file(very_long);
    ASSERT_EQ(run.run("F*.PTS<Enter><Snap><Up><Enter><Snap>F" + very_long + "<Enter><Snap>Q"), 0);
    const Snap list = run.snap(1);
    for (int i = 1; i <= 46; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.text(entry_col(i), entry_row(i), 12), u32(numbered("ANIM~_", i, 2, ".PTS")));
    }
    EXPECT_EQ(run.snap(2).text(1, 25, 39), U"The file: ANIMAL_WITH_LONG_NAME_46.PTS ");
    // 57 cells for the name after "The file: ": its first 22 and last 34 characters.
    EXPECT_EQ(run.snap(3).text(1, 25, 80),
              u32("The file: " + very_long.substr(0, 22) + "~" + very_long.substr(very_long.size() - 34)) +
                  std::u32string(13, U' '));
}

TEST_F(FileCommand, MissingDirectoryAndNoMatchAreReported) {
    ASSERT_EQ(run_.run("FNODIR\\*.DAT<Enter><Snap>FNODIR\\<Enter><Snap>F*.XYZ<Enter><Snap>"
                       "FNOSUCH.DAT<Enter><Snap>Q"),
              0);
    ASSERT_EQ(run_.snap_count(), 4u);
    EXPECT_TRUE(run_.snap(1).row_has(10, U"Error - Directory does not exist"));
    EXPECT_TRUE(run_.snap(2).row_has(10, U"Error - Directory does not exist"));
    EXPECT_TRUE(run_.snap(3).row_has(10, U"File not found"));
    EXPECT_TRUE(run_.snap(4).row_has(10, U"Error - Path not found"));
}

TEST_F(FileCommand, EscapeInTheEntryLeavesNoFileLoaded) {
    run_.copy_points_file("DATA.TXT");
    ASSERT_EQ(run_.run("FDATA.TXT<Enter>F<Esc><Snap>S<Snap>Q"), 0);
    EXPECT_EQ(run_.snap(1).text(1, 25, 14), U"The file: ??? ");
    EXPECT_TRUE(run_.snap(2).row_has(10, U"No file selected"));
}

// Names on disk are UTF-8, the screen holds PC characters. A name typed with é, ñ and ü (the
// script's UTF-8 characters are the keys of a UTF-8 terminal: their PC characters) opens the file
// of that name, also typed in capitals; the status row shows it in PC characters.
TEST_F(FileCommand, Utf8NamesTypedOpenTheirFiles) {
    const std::string name = "Peña_Müller_café.dat";
    run_.copy_points_file("año/" + name);
    for (const std::string typed : {"año/Peña_Müller_café.dat", "AÑO/PEÑA_MÜLLER_CAFÉ.DAT"}) {
        SCOPED_TRACE(typed);
        ASSERT_EQ(run_.run("F" + typed + "<Enter><Snap>S<Snap><Esc>Q"), 0);
        const Snap loaded = run_.snap(1);
        EXPECT_EQ(loaded.text(1, 25, 31), u32("The file: " + name + " "));
        const std::u32string path = u32(run_.work() + "año/" + name + " ");
        EXPECT_EQ(loaded.text(1, 24, path.size()), path);
        EXPECT_FALSE(run_.snap(2).row_has(10, U"No file selected"));
        EXPECT_TRUE(run_.snap(2).row_has(5, U"75 points"));
    }
}

// The list shows a UTF-8 name in PC characters (é as character 130 of the set, which the snap
// gives back as "é"), a character the set lacks and a byte that is not UTF-8 as "?"; choosing
// such an entry opens the file of the name on disk.
TEST_F(FileCommand, Utf8NamesInTheListShowTheirPcCharactersAndOpenWhenChosen) {
    run_.copy_points_file("names/café.dat");
    run_.copy_points_file("names/łódź.dat");
    run_.copy_points_file("names/x\xE9.dat");
    ASSERT_EQ(run_.run("FNAMES\\<Enter><Snap><Enter><Snap>F0\\NAMES\\<Enter><Down><Enter><Snap>"
                       "F0\\NAMES\\<Enter><Down><Enter><Snap>Q"),
              0);
    ASSERT_EQ(run_.snap_count(), 4u);
    // Ascending by the bytes on disk: café, x and byte E9, łódź. The highlight stays where it was
    // left while the template is the same, so each Down moves on to the next entry.
    const Snap list = run_.snap(1);
    EXPECT_EQ(list.text(entry_col(1), entry_row(1), 12), U"café.dat    ");
    EXPECT_EQ(list.text(entry_col(2), entry_row(2), 12), U"x?.dat      ");
    EXPECT_EQ(list.text(entry_col(3), entry_row(3), 12), U"?ód?.dat    ");
    EXPECT_EQ(platform::unicode_to_cp437(list.text(entry_col(1) + 3, entry_row(1), 1)[0]), std::uint8_t{130});
    EXPECT_EQ(run_.snap(2).text(1, 25, 20), U"The file: café.dat  ");
    EXPECT_EQ(run_.snap(3).text(1, 25, 18), U"The file: x?.dat  ");
    EXPECT_EQ(run_.snap(4).text(1, 25, 20), U"The file: ?ód?.dat  ");
    for (const unsigned s : {2u, 3u, 4u}) EXPECT_FALSE(run_.snap(s).row_has(10, U"File not found")) << s;
}

// The example file's lines (CR LF kept) from first to last, 1-based.
std::string example_lines(int first, int last) {
    std::ifstream in(std::filesystem::path(HOMERANGE_SOURCE_DIR) / "examples" / "BIRDS.DAT", std::ios::binary);
    std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string out;
    std::size_t at = 0;
    for (int line = 1; line <= last && at < all.size(); ++line) {
        const std::size_t end = all.find('\n', at) + 1;
        if (line >= first) out += all.substr(at, end - at);
        at = end;
    }
    return out;
}

// Reading stops at the first bad line and keeps what came before. When lines with fixes follow,
// a note says so for a second after the load; a trailer line or lines without fixes after the
// stop (the data's end on purpose) get no note.
TEST_F(FileCommand, ReadingStoppedBeforeMoreFixesIsNoted) {
    struct Case {
        const char* name;
        std::string contents;
        const char32_t* note;  // nullptr: none
        const char32_t* points;
    };
    const Case cases[] = {
        {"BLANK11.DAT", example_lines(1, 10) + "\r\n" + example_lines(11, 30),
         U"Note - Reading stopped at line 11: 10 fixes loaded", U"10 points"},
        {"BAD41.DAT",
         example_lines(1, 40) + "A12 FIX   xx  04   89   001         34515  451239\r\n" + example_lines(41, 75),
         U"Note - Reading stopped at line 41: 40 fixes loaded", U"40 points"},
        {"TRAILER.DAT", example_lines(1, 75) + "END\r\n", nullptr, U"75 points"},
        {"NOFIXES.DAT", example_lines(1, 20) + "\r\nEND OF DATA\r\n\r\n-- tracked 1989\r\n", nullptr, U"20 points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_.write_file(c.name, c.contents);
        ASSERT_EQ(run_.run(std::string("F") + c.name + "<Enter><Snap>S<Snap><Esc>Q"), 0);
        const Snap after_load = run_.snap(1);
        if (c.note != nullptr) {
            EXPECT_TRUE(after_load.row_has(10, c.note));
        } else {
            EXPECT_FALSE(after_load.row_has(10, U"Note - Reading stopped"));
        }
        EXPECT_TRUE(run_.snap(2).row_has(5, c.points));
    }
}

TEST(FileCommandMany, MoreThan500FilesGiveAnIncompleteList) {
    ZavelRun run;
    for (int i = 1; i <= 505; ++i) run.write_file(numbered("M", i, 3, ".DAT"), "");
    ASSERT_EQ(run.run("F<Enter><Snap><Idle 1><Snap><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><Snap><PgDn><Snap><Esc>Q"), 0);
    ASSERT_EQ(run.snap_count(), 4u);
    EXPECT_TRUE(run.snap(1).row_has(10, U"Note - Incomplete file List"));
    EXPECT_EQ(run.snap(2).text(entry_col(1), entry_row(1), 8), U"M001.DAT");
    // Page 10 holds the last 5 of the 500 names listed, and PgDn goes no further.
    for (const unsigned s : {3u, 4u}) {
        SCOPED_TRACE(s);
        const Snap last = run.snap(s);
        EXPECT_EQ(last.text(entry_col(1), entry_row(1), 8), U"M496.DAT");
        EXPECT_EQ(last.text(entry_col(5), entry_row(5), 8), U"M500.DAT");
        EXPECT_EQ(last.text(entry_col(6), entry_row(6), 8), U"        ");
        EXPECT_FALSE(last.row_has(17, U"PgDn"));
    }
}

}  // namespace
}  // namespace zavel::testing
