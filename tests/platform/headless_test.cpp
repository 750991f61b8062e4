// Tests of the headless presenter: key scripts, idles, snaps and their files, the key stream over it.
#include "zavel/platform/presenters/headless.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zavel/platform/cell_screen.h"
#include "zavel/platform/graphics_page.h"
#include "zavel/platform/keyboard.h"
#include "png_read.h"

namespace zavel::platform::presenters {
namespace {

using Kind = ScriptToken::Kind;

// A token list written compactly: "k65.0" a key, "s" a snap, "i12" an idle.
std::string describe(const std::vector<ScriptToken>& tokens) {
    // Tokens are joined with single spaces, so an empty script gives an empty string, as the last
    // row of parse_cases expects.
    std::string out;
    for (const ScriptToken& t : tokens) {
        if (!out.empty()) out += ' ';
        switch (t.kind) {
        // Both halves of the key are printed as numbers, which tells an extended key from a plain
        // one: Up comes out as "k0.72", the letter a as "k97.0".
        case Kind::key: out += "k" + std::to_string(t.key.ch) + "." + std::to_string(t.key.ext); break;
        case Kind::snap: out += "s"; break;
        case Kind::idle: out += "i" + std::to_string(t.count); break;
        }
    }
    return out;
}

// One script and the text that describe must give for its tokens.
struct ParseCase {
    const char* script;
    const char* tokens;
};

// The rows fix the script's rules. Line breaks add no key but a space does, "<Lt>" is how a script
// types the opening bracket, and a lone closing bracket stands for itself. So "<Lt>Snap>" is six
// keys and no snap. UTF-8 text becomes one-byte character codes: the three bytes E2 89 A4 give the
// single key 243.
const ParseCase parse_cases[] = {
    {"ab", "k97.0 k98.0"},
    {"Q", "k81.0"},
    {"<Enter><Esc><Backspace><Tab>", "k13.0 k27.0 k8.0 k9.0"},
    {"<Up><Down><Left><Right>", "k0.72 k0.80 k0.75 k0.77"},
    {"<PgUp><PgDn><Home><End>", "k0.73 k0.81 k0.71 k0.79"},
    {"<F1><F2><F9><F10>", "k0.59 k0.60 k0.67 k0.68"},
    {"<Lt>", "k60.0"},
    {"<Lt>Snap>", "k60.0 k83.0 k110.0 k97.0 k112.0 k62.0"},
    {">", "k62.0"},
    {"a\nb\r\n\nc\n", "k97.0 k98.0 k99.0"},
    {" 1.5", "k32.0 k49.0 k46.0 k53.0"},
    {"<Snap>", "s"},
    {"<Idle 12>x<Idle 0>", "i12 k120.0 i0"},
    {"\xE2\x89\xA4\xC2\xB2", "k243.0 k253.0"},
    {"", ""},
};

TEST(ParseScript, KeysNamesAndDirectives) {
    for (const ParseCase& c : parse_cases) {
        SCOPED_TRACE(c.script);
        const ScriptParse p = parse_script(c.script);
        // A fatal check, as the tokens mean nothing after a parse error; it ends the whole test,
        // so later rows are not tried.
        ASSERT_FALSE(p.error.has_value()) << *p.error;
        EXPECT_EQ(describe(p.tokens), c.tokens);
    }
}

TEST(ParseScript, AltLettersByScanCode) {
    // The PC keyboard's scan codes, row by row.
    const struct {
        char letter;
        int code;
    } scan_codes[] = {{'Q', 16}, {'W', 17}, {'E', 18}, {'R', 19}, {'T', 20}, {'Y', 21}, {'U', 22}, {'I', 23}, {'O', 24},
                      {'P', 25}, {'A', 30}, {'S', 31}, {'D', 32}, {'F', 33}, {'G', 34}, {'H', 35}, {'J', 36}, {'K', 37},
                      {'L', 38}, {'Z', 44}, {'X', 45}, {'C', 46}, {'V', 47}, {'B', 48}, {'N', 49}, {'M', 50}};
    for (const auto& s : scan_codes) {
        SCOPED_TRACE(s.letter);
        // The script uses the capital letter, while the direct call below passes the small one
        // ('Q' - 'A' + 'a' is 'q'), so both cases must lead to the same code.
        const ScriptParse p = parse_script(std::string("<Alt-") + s.letter + ">");
        ASSERT_FALSE(p.error.has_value()) << *p.error;
        EXPECT_EQ(describe(p.tokens), "k0." + std::to_string(s.code));
        EXPECT_EQ(alt_letter_code(static_cast<char>(s.letter - 'A' + 'a')), s.code);
    }
    // Zero means that the character has no Alt code. '@' is the character just before 'A', so it
    // checks the lower edge of the letter range.
    EXPECT_EQ(alt_letter_code('1'), 0);
    EXPECT_EQ(alt_letter_code('@'), 0);
}

struct ErrorCase {
    const char* script;
    const char* position;
};

const ErrorCase error_cases[] = {
    {"<Foo>", "line 1, column 1"},
    {"ab<F11>", "line 1, column 3"},
    {"<F0>", "line 1, column 1"},
    {"<F01>", "line 1, column 1"},
    {"<Alt-1>", "line 1, column 1"},
    {"<alt-a>", "line 1, column 1"},
    {"<enter>", "line 1, column 1"},
    {"<Idle>", "line 1, column 1"},
    {"<Idle x>", "line 1, column 1"},
    {"<Idle -1>", "line 1, column 1"},
    {"<>", "line 1, column 1"},
    {"ab\ncd<Bad>", "line 2, column 3"},
    {"<Snap", "line 1, column 1"},
    {"x<Enter\n>", "line 1, column 2"},
    {"\xE2\x82\xAC", "line 1, column 1"},
    {"\xFF", "line 1, column 1"},
};

TEST(ParseScript, UnknownNamesAndBrokenTextAreErrors) {
    for (const ErrorCase& c : error_cases) {
        SCOPED_TRACE(c.script);
        const ScriptParse p = parse_script(c.script);
        ASSERT_TRUE(p.error.has_value());
        // The position is looked for inside the message, so the rest of its wording may change
        // freely.
        EXPECT_NE(p.error->find(c.position), std::string::npos) << *p.error;
    }
}

std::vector<ScriptToken> tokens_of(const char* script) {
    ScriptParse p = parse_script(script);
    // A non-fatal check, because the fatal ones of GoogleTest need a function that returns void.
    EXPECT_FALSE(p.error.has_value());
    return p.tokens;
}

// A fresh screen and an empty dump folder per test.
class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        reset_screen();
        // The test's own name is part of the path, so tests do not see each other's snaps.
        dir_ = std::filesystem::path(HOMERANGE_BINARY_DIR) / "tests" / "platform" / "snaps" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The folder is removed and not made again: one test checks that it stays absent, another
        // puts a plain file in its place.
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override {
        // Tests install the address of a presenter local to their body, which is gone by now, so
        // the pointer is cleared before anything else runs.
        install_presenter(nullptr);
        reset_screen();
    }

    // Changes the character byte of the top left cell and leaves its attribute alone. Tests write
    // a new mark before each step, so the mark found in a snap file tells when the snap was taken.
    static void mark_screen(char c) { video_buffer()[0] = static_cast<std::uint8_t>(c); }
    // The first character of snap n, or 0 when the snap does not exist.
    char first_char_of_snap(unsigned n) const {
        char name[16];
        std::snprintf(name, sizeof name, "%03u.txt", n);
        std::ifstream in(dir_ / name, std::ios::binary);
        return in ? static_cast<char>(in.get()) : '\0';
    }

    std::filesystem::path dir_;
};

TEST_F(Headless, KeysInOrderThenNone) {
    HeadlessPresenter p(tokens_of("a<Up>"), std::nullopt);
    EXPECT_TRUE(p.key_waiting());
    EXPECT_EQ(p.next_key()->ch, 'a');
    const auto up = p.next_key();
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ(up->ch, 0);
    EXPECT_EQ(up->ext, keys::up);
    EXPECT_FALSE(p.key_waiting());
    EXPECT_FALSE(p.next_key().has_value());
}

TEST_F(Headless, SnapServedAtTheNextKeyRead) {
    HeadlessPresenter p(tokens_of("<Snap>a<Snap><Snap>b"), dir_);
    mark_screen('X');
    // A key test does not serve the snap, and looks past it to the key.
    EXPECT_TRUE(p.key_waiting());
    EXPECT_EQ(p.snaps_taken(), 0u);
    mark_screen('Y');
    // The read first serves the snap that stands before the key, so file 1 holds Y, the screen at
    // this moment, and not X from the time of the key test.
    EXPECT_EQ(p.next_key()->ch, 'a');
    EXPECT_EQ(p.snaps_taken(), 1u);
    mark_screen('Z');
    // Two snaps in a row are both served by this one read: the count goes from 1 to 3 and both
    // files show Z.
    EXPECT_EQ(p.next_key()->ch, 'b');
    EXPECT_EQ(p.snaps_taken(), 3u);
    EXPECT_EQ(first_char_of_snap(1), 'Y');
    EXPECT_EQ(first_char_of_snap(2), 'Z');
    EXPECT_EQ(first_char_of_snap(3), 'Z');
    EXPECT_EQ(first_char_of_snap(4), '\0');
}

TEST_F(Headless, SnapServedAtTheNextDelay) {
    HeadlessPresenter p(tokens_of("a<Snap>b"), dir_);
    EXPECT_EQ(p.next_key()->ch, 'a');
    mark_screen('M');
    p.delay(1000);
    EXPECT_EQ(p.snaps_taken(), 1u);
    mark_screen('N');
    // The key b is now next in line, so this delay takes no snap and leaves the key for the read
    // below.
    p.delay(1000);
    EXPECT_EQ(p.next_key()->ch, 'b');
    EXPECT_EQ(p.snaps_taken(), 1u);
    EXPECT_EQ(first_char_of_snap(1), 'M');
}

TEST_F(Headless, DelaysDoNotSleep) {
    HeadlessPresenter p(tokens_of("a"), std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    p.delay(600000);
    // Ten minutes asked for: anything short of that shows no sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST_F(Headless, IdleAnswersNoForItsCount) {
    HeadlessPresenter p(tokens_of("<Idle 3>a"), std::nullopt);
    EXPECT_FALSE(p.key_waiting());
    EXPECT_FALSE(p.key_waiting());
    EXPECT_FALSE(p.key_waiting());
    // The three answers above used up the idle. Asking again does not consume the key, so the
    // answer stays yes until it is read.
    EXPECT_TRUE(p.key_waiting());
    EXPECT_TRUE(p.key_waiting());
    EXPECT_EQ(p.next_key()->ch, 'a');
}

TEST_F(Headless, KeyReadDropsTheRestOfAnIdle) {
    HeadlessPresenter p(tokens_of("<Idle 5>a<Idle 4>b"), std::nullopt);
    // Uses one of the five answers; the read that follows drops the other four.
    EXPECT_FALSE(p.key_waiting());
    EXPECT_EQ(p.next_key()->ch, 'a');
    // The second idle has not begun: a read goes through it at once.
    EXPECT_EQ(p.next_key()->ch, 'b');
    EXPECT_FALSE(p.key_waiting());
}

TEST_F(Headless, SnapBehindAnIdleWaitsForItsEnd) {
    HeadlessPresenter p(tokens_of("<Idle 2><Snap>a"), dir_);
    mark_screen('1');
    // Delays do not count an idle down, key tests do. Two tests are needed before the snap is next
    // in line, so the delay after mark 2 still takes nothing and the one after mark 3 does.
    p.delay(10);
    EXPECT_FALSE(p.key_waiting());
    mark_screen('2');
    p.delay(10);
    EXPECT_EQ(p.snaps_taken(), 0u);
    EXPECT_FALSE(p.key_waiting());
    mark_screen('3');
    p.delay(10);
    EXPECT_EQ(p.snaps_taken(), 1u);
    EXPECT_EQ(first_char_of_snap(1), '3');
    EXPECT_TRUE(p.key_waiting());
}

TEST_F(Headless, SnapsWithoutADumpFolderAreCountedOnly) {
    HeadlessPresenter p(tokens_of("<Snap>a"), std::nullopt);
    EXPECT_EQ(p.next_key()->ch, 'a');
    EXPECT_EQ(p.snaps_taken(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir_));
}

// The whole text is handed back too, because getline drops the line ends and the caller wants to
// see the last one. Binary mode keeps the bytes as written.
std::vector<std::string> read_lines(const std::filesystem::path& file, std::string& whole) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    whole = ss.str();
    std::vector<std::string> lines;
    std::string line;
    std::istringstream split(whole);
    while (std::getline(split, line)) lines.push_back(line);
    return lines;
}

TEST_F(Headless, SnapFilesHoldGlyphsAndAttributes) {
    VideoBuffer& b = video_buffer();
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            // Two bytes per cell and 160 per row, character first: column 80 of row 25 is at 158 +
            // 3840 = 3998.
            const auto at = static_cast<std::size_t>((col - 1) * 2 + (row - 1) * 160);
            b[at] = row == 1 ? 'A' : row == 2 ? 176 : 0;
            // The sum is cut to one byte, so row 16, column 1 gives 257 and is stored as 1; the
            // expected value further down is masked in the same way.
            b[at + 1] = static_cast<std::uint8_t>(row * 16 + col);
        }
    b[2 * 160] = 243;          // col 1, row 3
    b[2 * 160 + 2] = 253;      // col 2, row 3
    b[24 * 160 + 158] = 'z';   // col 80, row 25
    b[24 * 160 + 159] = 0xAB;
    ASSERT_TRUE(write_snap(dir_, 7, b));

    std::string text;
    const std::vector<std::string> lines = read_lines(dir_ / "007.txt", text);
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(lines[0], std::string(80, 'A'));
    std::string shades;
    for (int i = 0; i < 80; ++i) shades += "\xE2\x96\x91";
    EXPECT_EQ(lines[1], shades);
    // Cells holding code 0 are written as spaces, and blanks at the end of a line are kept.
    EXPECT_EQ(lines[2], "\xE2\x89\xA4\xC2\xB2" + std::string(78, ' '));
    EXPECT_EQ(lines[24], std::string(79, ' ') + "z");

    std::string attrs;
    const std::vector<std::string> attr_lines = read_lines(dir_ / "007.attr", attrs);
    ASSERT_EQ(attr_lines.size(), 25u);
    for (int row = 1; row <= 25; ++row) {
        const std::string& line = attr_lines[static_cast<std::size_t>(row - 1)];
        // Two hex digits per cell with nothing between them make 160 characters for 80 cells.
        ASSERT_EQ(line.size(), 160u) << "row " << row;
        for (int col = 1; col <= 80; ++col) {
            const std::string pair = line.substr(static_cast<std::size_t>((col - 1) * 2), 2);
            const unsigned want = row == 25 && col == 80 ? 0xABu : static_cast<unsigned>(row * 16 + col) & 0xFFu;
            EXPECT_EQ(std::stoul(pair, nullptr, 16), want) << "col " << col << " row " << row;
        }
    }
    // The number conversion above accepts either case, so this line is what pins the digits to
    // capitals.
    EXPECT_EQ(attr_lines[24].substr(158), "AB");
}

TEST_F(Headless, KeyStreamGivesZeroThenTheExtendedCode) {
    HeadlessPresenter p(tokens_of("<PgDn>x<F1>"), std::nullopt);
    install_presenter(&p);
    // An extended key takes two byte reads, 0 and then its code, whereas read_key below returns
    // both halves of F1 at once.
    EXPECT_EQ(read_key_byte(), 0);
    EXPECT_TRUE(key_pressed());
    EXPECT_EQ(read_key_byte(), keys::page_down);
    EXPECT_EQ(read_key_byte(), 'x');
    const Key f1 = read_key();
    EXPECT_EQ(f1.ch, 0);
    EXPECT_EQ(f1.ext, keys::f1);
    EXPECT_FALSE(key_pressed());
}

TEST_F(Headless, KeysRunningOutEndsWithStatusThree) {
    HeadlessPresenter p(tokens_of("a"), std::nullopt);
    install_presenter(&p);
    // The statement runs in a child process, so its exit does not end the test program; the text
    // is matched against what the child writes to stderr. The second read is the one that finds no
    // key.
    EXPECT_EXIT(
        {
            read_key();
            read_key();
        },
        ::testing::ExitedWithCode(3), "keys ran out");
}

TEST_F(Headless, UnwritableSnapEndsTheRun) {
    std::filesystem::create_directories(dir_.parent_path());
    // A plain file now holds the folder's path, so the snap cannot be written there. The parent
    // folder has to exist first, or this file could not be made.
    std::ofstream(dir_) << "a file where the folder should be";
    HeadlessPresenter p(tokens_of("<Snap>a"), dir_);
    install_presenter(&p);
    EXPECT_EXIT(read_key(), ::testing::ExitedWithCode(exit_status_snap_failed), "cannot write snap");
    std::filesystem::remove(dir_);
}

TEST_F(Headless, LoadScriptReportsTheFile) {
    const ScriptParse missing = load_script(dir_ / "no-such-script.txt");
    ASSERT_TRUE(missing.error.has_value());
    EXPECT_NE(missing.error->find("no-such-script.txt"), std::string::npos);

    std::filesystem::create_directories(dir_);
    // The unnamed stream closes at the end of the statement, so the text is on disk before
    // load_script reads it.
    std::ofstream(dir_ / "keys.txt") << "S<Snap>\n<Esc>\n";
    const ScriptParse good = load_script(dir_ / "keys.txt");
    ASSERT_FALSE(good.error.has_value());
    EXPECT_EQ(describe(good.tokens), "k83.0 s k27.0");
}

TEST_F(Headless, SnapWhileTheGraphicsPageIsOpenAddsItsPicture) {
    // The graphics page is shared state that the fixture does not reset, so this test does it at
    // both ends.
    reset_graphics();
    int driver = driver_detect;
    int mode = 0;
    init_graph(driver, mode);
    GraphicsPage& g = graphics_page();
    g.set_bk_colour(1);
    g.set_colour(14);
    g.line(0, 0, 639, 479);
    // Levels run from 0 to 63 here, and 63 comes out as 255 in the picture.
    g.set_rgb_palette(20, 63, 0, 63);
    g.put_pixel(5, 0, 6);
    mark_screen('T');
    HeadlessPresenter p(tokens_of("<Snap>a<Snap>b"), dir_);
    install_presenter(&p);
    EXPECT_EQ(read_key().ch, 'a');
    // The key a stands between the two snaps, so the second is still pending here and is taken
    // after the return to text mode.
    restore_crt_mode();
    EXPECT_EQ(read_key().ch, 'b');

    EXPECT_EQ(first_char_of_snap(1), 'T');  // the text files still come
    const auto image = testing::read_png_file(dir_ / "001.png");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 640);
    ASSERT_EQ(image->height, 480);
    const auto at = [&](int x, int y) {
        // Three bytes per pixel, row after row: the last pixel (639, 479) starts at 307199 * 3 =
        // 921597.
        const std::size_t i = (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 3;
        return Rgb8{image->rgb[i], image->rgb[i + 1], image->rgb[i + 2]};
    };
    EXPECT_EQ(at(0, 0), (Rgb8{255, 255, 85}));    // yellow line
    EXPECT_EQ(at(639, 479), (Rgb8{255, 255, 85}));
    EXPECT_EQ(at(10, 0), (Rgb8{0, 0, 170}));      // colour 0 shows the blue background
    EXPECT_EQ(at(5, 0), (Rgb8{255, 0, 255}));     // colour 6 through register 20
    EXPECT_EQ(first_char_of_snap(2), 'T');
    EXPECT_FALSE(std::filesystem::exists(dir_ / "002.png"));  // back on the text screen
    reset_graphics();
}

}  // namespace
}  // namespace zavel::platform::presenters
