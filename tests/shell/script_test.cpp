// The real zavel program driven by key scripts on the headless presenter: snapped screens
// against golden files and against the cells the main screen must show.
//
// HOMERANGE_UPDATE_GOLDEN=1 in the environment rewrites the golden files instead of comparing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

#ifdef ZAVEL_EXECUTABLE
constexpr const char* zavel_executable = ZAVEL_EXECUTABLE;
#else
// With no program to run, SetUp skips the tests, so run_zavel never gets to use the null pointer.
constexpr const char* zavel_executable = nullptr;
#endif

// A file that can't be opened gives an empty string, so a missing .attr golden file shows up as a
// difference in check_golden.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The Unicode characters of a UTF-8 line.
std::u32string decode_utf8(const std::string& line) {
    std::u32string out;
    for (std::size_t i = 0; i < line.size();) {
        const auto b = static_cast<unsigned char>(line[i]);
        // The lead byte tells how many continuation bytes follow, and each of those adds six bits.
        // For '░' the bytes are E2 96 91: E2 gives extra = 2 and c = 2, then 0x16 and 0x11 are
        // shifted in, which makes 0x2591.
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // A sequence cut off by the end of the line uses the bytes that are there; i then steps
        // past the end and the outer loop stops.
        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < line.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(line[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Turns characters up to U+FFFF back into the bytes decode_utf8 read: '║' (0x2551) becomes E2 95
// 91.
std::string encode_utf8(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// One snapped screen: 25 rows of 80 characters and 25 rows of 80 attributes.
struct Snap {
    std::vector<std::u32string> text;
    std::vector<std::string> attrs;  // two hexadecimal digits a cell

    // Columns and rows count from 1, as on the screen. A row that was not snapped throws from
    // at(), which fails the test; a count running past column 80 gives a shorter string.
    std::u32string chars(int col, int row, int count) const {
        return text.at(static_cast<std::size_t>(row - 1)).substr(static_cast<std::size_t>(col - 1),
                                                                 static_cast<std::size_t>(count));
    }
    // Column 80 is read from digits 158 and 159 of its line; "3C" there gives 0x3C.
    int attr(int col, int row) const {
        return std::stoi(attrs.at(static_cast<std::size_t>(row - 1)).substr(static_cast<std::size_t>(col - 1) * 2, 2),
                         nullptr, 16);
    }
    // Every line gets a newline, the last one too, so the golden file reads back as the same rows.
    std::string text_file() const {
        std::string out;
        for (const auto& line : text) out += encode_utf8(line) + "\n";
        return out;
    }
    std::string attr_file() const {
        std::string out;
        for (const auto& line : attrs) out += line + "\n";
        return out;
    }
};

// A run of zavel: its exit status, standard error, home directory and snaps.
struct ScriptRun {
    int status = -1;
    std::string error_output;
    std::string home;  // the directory zavel ran in, ending in "/"
    std::vector<Snap> snaps;
};

// The single quotes keep the shell from splitting a path at spaces or expanding characters such as
// $ in it.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

ScriptRun run_zavel(const std::string& name, const std::string& script, const std::string& options = "") {
    ScriptRun run;
    // The process number keeps test programs running at the same time apart. Within one process a
    // name may come back, as in the loops below, so what is left under it is removed first.
    const fs::path dir = fs::temp_directory_path() / ("zavel-script-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "snaps");
    write_file(dir / "script.keys", script);
    // The cd comes first because script.keys, snaps and stderr.txt are relative names, and because
    // the main screen shows the directory zavel runs in.
    const std::string command = "cd " + quoted(dir) + " && " + quoted(zavel_executable) + " " + options +
                                " --script script.keys --dump snaps 2> stderr.txt";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code itself, so the code has to be unpacked
    // before it can be compared with 0 or 3.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.error_output = read_file(dir / "stderr.txt");
    // Resolves symbolic links in the temporary path, for the comparison with row 24. The directory
    // must still exist here, so this comes before the final remove_all.
    run.home = fs::canonical(dir).string() + "/";
    // Snaps are numbered from 001 without gaps, and the first missing .txt ends the reading: after
    // 001 and 002, the absence of 003 leaves two snaps.
    for (int n = 1;; ++n) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "%03d", n);
        const fs::path txt = dir / "snaps" / (std::string(stem) + ".txt");
        if (!fs::exists(txt)) break;
        Snap snap;
        for (const auto& line : split_lines(read_file(txt))) snap.text.push_back(decode_utf8(line));
        snap.attrs = split_lines(read_file(dir / "snaps" / (std::string(stem) + ".attr")));
        run.snaps.push_back(std::move(snap));
    }
    fs::remove_all(dir);
    return run;
}

// Row 24 names the directory zavel ran in: it becomes "~/" so that golden files hold for any
// directory. The template's cells must share one attribute, and the rest of the row another.
void normalise_home(Snap& snap, const std::string& home) {
    std::u32string& row = snap.text.at(23);
    const std::u32string template_text(home.begin(), home.end());
    const std::u32string full = template_text + U"*.*";
    // A failed ASSERT leaves only this function, with the snap unchanged; check_golden carries on
    // and compares it as it is.
    ASSERT_EQ(row.substr(0, full.size()), full) << "row 24 starts with the home directory's template";
    const std::string row_attrs = snap.attrs.at(23);
    const std::string template_attr = row_attrs.substr(0, 2);
    // The last cell, column 80, stands for the rest of the row. The loop below then proves that
    // both samples hold for their whole stretch, since the rewritten row keeps only these two
    // values.
    const std::string rest_attr = row_attrs.substr(158, 2);
    for (std::size_t i = 0; i < 80; ++i) {
        EXPECT_EQ(row_attrs.substr(i * 2, 2), i < full.size() ? template_attr : rest_attr) << "row 24 cell " << i + 1;
    }
    const std::u32string normal = U"~/*.*";
    // Five characters and 75 spaces keep the row 80 wide. The attributes are rebuilt to the same
    // split, so the golden files don't depend on the length of the real path.
    row = normal + std::u32string(80 - normal.size(), U' ');
    std::string attrs;
    for (std::size_t i = 0; i < 80; ++i) attrs += i < normal.size() ? template_attr : rest_attr;
    snap.attrs[23] = attrs;
}

// Where two files first differ, as "line L, column C".
std::string first_difference(const std::string& a, const std::string& b) {
    const auto la = split_lines(a);
    const auto lb = split_lines(b);
    for (std::size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
        // A file that has run out of lines counts as having empty ones, so an extra line with text
        // in it is reported as the difference.
        const std::string x = i < la.size() ? la[i] : "";
        const std::string y = i < lb.size() ? lb[i] : "";
        if (x == y) continue;
        // Counts bytes, not screen columns: a '░' before the difference moves the result by three.
        // If one line is the start of the other, c stops at the end of the shorter one.
        std::size_t c = 0;
        while (c < x.size() && c < y.size() && x[c] == y[c]) ++c;
        return "line " + std::to_string(i + 1) + ", byte " + std::to_string(c + 1) + ":\n  got  " + x +
               "\n  want " + y;
    }
    // Reached when the files differ only in a missing final newline or in empty lines at the end.
    return "no difference in lines (line ends?)";
}

// Compares the run's snaps with golden/<name>/NNN.txt and NNN.attr, or rewrites them.
void check_golden(const std::string& name, ScriptRun& run) {
    const fs::path golden = fs::path(HOMERANGE_TEST_DIR) / "golden" / name;
    const bool update = std::getenv("HOMERANGE_UPDATE_GOLDEN") != nullptr;
    // Clears the whole directory, because files left from a longer recording would later fail the
    // check for too few snaps.
    if (update) fs::remove_all(golden);
    for (std::size_t i = 0; i < run.snaps.size(); ++i) {
        Snap& snap = run.snaps[i];
        // Changes the run's own snap, for recording and comparing alike, so a test that wants the
        // real row 24 must look at it before calling check_golden.
        normalise_home(snap, run.home);
        char stem[32];
        std::snprintf(stem, sizeof stem, "%03zu", i + 1);
        const fs::path txt = golden / (std::string(stem) + ".txt");
        const fs::path attr = golden / (std::string(stem) + ".attr");
        if (update) {
            write_file(txt, snap.text_file());
            write_file(attr, snap.attr_file());
            continue;
        }
        ASSERT_TRUE(fs::exists(txt)) << txt << " is missing: run with HOMERANGE_UPDATE_GOLDEN=1";
        const std::string want_text = read_file(txt);
        const std::string want_attr = read_file(attr);
        EXPECT_EQ(snap.text_file(), want_text) << txt << " " << first_difference(snap.text_file(), want_text);
        EXPECT_EQ(snap.attr_file(), want_attr) << attr << " " << first_difference(snap.attr_file(), want_attr);
    }
    if (!update) {
        char stem[32];
        // The loop above catches surplus snaps; this catches missing ones. A run with two snaps
        // must not find a 003.txt.
        std::snprintf(stem, sizeof stem, "%03zu", run.snaps.size() + 1);
        EXPECT_FALSE(fs::exists(golden / (std::string(stem) + ".txt"))) << "fewer snaps than golden files";
    }
}

class ZavelScript : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (zavel_executable == nullptr) GTEST_SKIP() << "the zavel executable is not part of this build";
    }
};

const std::u32string light_shade_row(80, U'░');

TEST_F(ZavelScript, MainScreenShowsBarHelpLineCentreBoxAndBanner) {
    ScriptRun run = run_zavel("main_screen", "<Snap>I<Esc><Snap><Esc>");
    EXPECT_EQ(run.status, 0) << run.error_output;
    // An ASSERT, because the lines below index both snaps.
    ASSERT_EQ(run.snaps.size(), 2u);
    const Snap& main = run.snaps[0];

    EXPECT_EQ(main.chars(1, 1, 80),
              U"File      Schoener  Input     3D hist.  Time path Mode/mean Range     Quit      ");
    for (int item = 0; item < 8; ++item) {
        // Items start every ten columns: 1, 11, up to 71. An attribute holds the background in its
        // high digit and the foreground in its low one, so the highlight changes 3 to 1 while the
        // first letter keeps its own colour C.
        const int col = 1 + item * 10;
        SCOPED_TRACE(col);
        EXPECT_EQ(main.attr(col, 1), item == 0 ? 0x1C : 0x3C);
        EXPECT_EQ(main.attr(col + 1, 1), item == 0 ? 0x1F : 0x3F);
    }
    EXPECT_EQ(main.chars(1, 2, 80), U"Input a UTM points file" + std::u32string(57, U' '));
    EXPECT_EQ(main.attr(1, 2), 0x70);
    EXPECT_EQ(main.attr(80, 2), 0x70);

    EXPECT_EQ(main.chars(1, 3, 80), light_shade_row);
    EXPECT_EQ(main.attr(1, 3), 0x1F);
    // The box covers columns 32 to 46 and rows 9 to 11. Its shadow falls one cell to the right and
    // one down, so column 47 is dark at row 10 but still plain background at row 9.
    EXPECT_EQ(main.chars(32, 9, 15), U"╔═════════════╗");
    EXPECT_EQ(main.chars(32, 10, 15), U"║ Mean Chosen ║");
    EXPECT_EQ(main.chars(32, 11, 15), U"╚═════════════╝");
    EXPECT_EQ(main.attr(32, 9), 0x3F);
    EXPECT_EQ(main.attr(34, 10), 0x3F);
    EXPECT_EQ(main.attr(47, 10), 0x07);  // shadow
    EXPECT_EQ(main.attr(33, 12), 0x07);
    EXPECT_EQ(main.attr(47, 9), 0x1F);

    // The three pieces fill the row: 50 cells of background, 11 of program name and 19 of title
    // make 80.
    EXPECT_EQ(main.chars(1, 23, 50), light_shade_row.substr(0, 50));
    EXPECT_EQ(main.chars(51, 23, 11), U" zavel 1.0 ");
    EXPECT_EQ(main.chars(62, 23, 19), U"Home range analysis");
    EXPECT_EQ(main.attr(51, 23), 0x1E);
    EXPECT_EQ(main.attr(61, 23), 0x1E);
    EXPECT_EQ(main.attr(62, 23), 0x1F);
    EXPECT_EQ(main.attr(80, 23), 0x1F);

    EXPECT_EQ(main.chars(1, 25, 14), U"The file: ??? ");
    EXPECT_EQ(main.attr(1, 25), 0x4F);
    EXPECT_EQ(main.attr(14, 25), 0x1F);

    // After the first choice the banner is gone and the choice stays highlighted.
    const Snap& after = run.snaps[1];
    EXPECT_EQ(after.chars(1, 23, 80), light_shade_row);
    // Column 60 lay in the banner's 0x1E part, so this shows that its colour went along with its
    // text.
    EXPECT_EQ(after.attr(60, 23), 0x1F);
    // Input is the third item, at column 1 + 2 * 10 = 21.
    EXPECT_EQ(after.attr(21, 1), 0x1C);
    EXPECT_EQ(after.attr(1, 1), 0x3C);
    EXPECT_EQ(after.chars(1, 2, 25), U"Set file input parameters");

    check_golden("main_screen", run);
}

TEST_F(ZavelScript, MonochromeMainScreen) {
    ScriptRun run = run_zavel("main_screen_mono", "<Snap><Esc>", "--mono");
    EXPECT_EQ(run.status, 0) << run.error_output;
    ASSERT_EQ(run.snaps.size(), 1u);
    const Snap& main = run.snaps[0];
    // Monochrome attributes are not colours: 0x01 is underlined, 0x07 normal, 0x0F bright and 0x70
    // reverse video.
    EXPECT_EQ(main.attr(1, 1), 0x01);
    EXPECT_EQ(main.attr(2, 1), 0x70);
    EXPECT_EQ(main.attr(11, 1), 0x0F);
    EXPECT_EQ(main.attr(12, 1), 0x07);
    EXPECT_EQ(main.attr(1, 2), 0x0F);
    EXPECT_EQ(main.attr(1, 3), 0x07);
    EXPECT_EQ(main.attr(32, 9), 0x70);
    EXPECT_EQ(main.attr(1, 25), 0x70);
    check_golden("main_screen_mono", run);
}

TEST_F(ZavelScript, DataCommandsWithoutAFileSayNoFileSelected) {
    // The small "s" checks that a command key works in either case.
    for (const char* key : {"S", "3", "T", "M", "R", "s"}) {
        SCOPED_TRACE(key);
        ScriptRun run = run_zavel("no_file", std::string(key) + "<Snap>x<Snap>Q");
        EXPECT_EQ(run.status, 0) << run.error_output;
        ASSERT_EQ(run.snaps.size(), 2u);
        // The first snap is served during the one-second box, the second at the key read after
        // the ignored "x".
        const Snap& shown = run.snaps[0];
        EXPECT_EQ(shown.chars(30, 9, 20), U"╔══════════════════╗");
        EXPECT_EQ(shown.chars(30, 10, 20), U"║ No file selected ║");
        EXPECT_EQ(shown.attr(32, 10), 0x4F);
        // Sixteen cells from column 32 take in the centre box and one cell beyond it, where the
        // wider message box would still show if it had not been removed.
        EXPECT_EQ(run.snaps[1].chars(32, 10, 16), U"║ Mean Chosen ║░");
    }
    // The loop checks cells for each key; one run with S is enough for the golden files.
    ScriptRun run = run_zavel("no_file_selected", "S<Snap>x<Snap>Q");
    check_golden("no_file_selected", run);
}

TEST_F(ZavelScript, QuitAndEscapeEndWithStatusZero) {
    // "<Left><Enter>" counts on Left going round from File, the first item, to Quit, the last. In
    // "I<Esc><Esc>" the first Esc closes only the submenu.
    for (const char* script : {"Q", "q", "<Esc>", "<Right><Right><Left><Esc>", "<Left><Enter>", "I<Esc><Esc>"}) {
        SCOPED_TRACE(script);
        const ScriptRun run = run_zavel("quit", script);
        EXPECT_EQ(run.status, 0) << run.error_output;
        EXPECT_EQ(run.error_output, "");
    }
}

TEST_F(ZavelScript, KeysRunningOutEndWithStatusThree) {
    // The script stops inside the submenu with nothing left to read. zavel must end with its own
    // status and some message, whose wording is left open.
    const ScriptRun run = run_zavel("ran_out", "I");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.error_output, "");
}

}  // namespace
