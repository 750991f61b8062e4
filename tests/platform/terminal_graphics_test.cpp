// Tests of the terminal image helpers: the answers to the start-up question, the picture's place
// and scale, the kitty sequences, and the sixel encoding.
#include "zavel/platform/presenters/terminal_graphics.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/png_read.h"
#include "zavel/platform/presenters/sixel_encoder.h"

namespace zavel::platform::presenters {
namespace {

// Only the size is set; the other fields of the mode keep their defaults.
GraphicsPage page_of(int width, int height) {
    GraphicsMode mode;
    mode.width = width;
    mode.height = height;
    return GraphicsPage(mode);
}

TEST(TerminalGraphics, NamesOfTheOption) {
    EXPECT_EQ(terminal_graphics_named("sixel"), TerminalGraphics::sixel);
    EXPECT_EQ(terminal_graphics_named("kitty"), TerminalGraphics::kitty);
    EXPECT_EQ(terminal_graphics_named("blocks"), TerminalGraphics::blocks);
    // Names match exactly, case included. A word that names no kind of graphics, "auto" and the
    // empty string among them, gives nullopt and not a default.
    EXPECT_EQ(terminal_graphics_named("Sixel"), std::nullopt);
    EXPECT_EQ(terminal_graphics_named("auto"), std::nullopt);
    EXPECT_EQ(terminal_graphics_named(""), std::nullopt);
}

TEST(TerminalGraphics, QueryEndsWithTheDeviceAttributes) {
    const std::string_view q = terminal_query();
    // The kitty question offers one 24-bit pixel, three bytes and so four base64 digits, with a=q,
    // which asks for an answer without storing or showing an image. The id 31 is what the parser
    // later looks for in the answer.
    EXPECT_TRUE(q.starts_with("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"));
    // Terminals answer in order, and practically all of them answer the device attributes request.
    // Asked last, its answer marks the end of the replies, even from a terminal that ignored the
    // earlier questions.
    EXPECT_TRUE(q.ends_with("\x1b[c"));
}

TEST(TerminalGraphics, TheLargestSixelImage) {
    // In this answer the 0 after ?2 means success, and width comes before height. The text area
    // report in the next test has them the other way round.
    const TerminalReply r = parse_terminal_reply("\x1b[?2;0;1920;1080S\x1b[?63;1;4c");
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.sixel_max_width, 1920);
    EXPECT_EQ(r.sixel_max_height, 1080);
    // Status 3 is a refusal, so the limit stays 0.
    EXPECT_EQ(parse_terminal_reply("\x1b[?2;3;0S\x1b[?63;4c").sixel_max_width, 0);
}

TEST(TerminalGraphics, RepliesOfTerminals) {
    // Sixel support is attribute 4 in the device attributes, but not as their first number, which
    // is the terminal's class. Kitty support needs an OK carrying id 31. When both are present
    // kitty is chosen, and with neither the picture falls back to blocks.
    struct Case {
        const char* what;
        std::string bytes;
        bool complete, sixel, kitty;
        int width_px, height_px;
        TerminalGraphics graphics;
    };
    // Two rows pin down where parsing ends. Without the final c the reply is incomplete, yet the
    // kitty answer already read still counts. After a finished device attributes answer nothing
    // more is taken in, so the second one with its 4 does not turn sixel on.
    const Case cases[] = {
        {"nothing", "", false, false, false, 0, 0, TerminalGraphics::blocks},
        {"plain device attributes", "\x1b[?62;22c", true, false, false, 0, 0, TerminalGraphics::blocks},
        {"xterm as a VT340", "\x1b[4;520;720t\x1b[?63;1;2;3;4;6;9;15;16;22;29c", true, true, false, 720, 520,
         TerminalGraphics::sixel},
        {"the class alone is 4", "\x1b[?4c", true, false, false, 0, 0, TerminalGraphics::blocks},
        {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, false, true, 0, 0, TerminalGraphics::kitty},
        {"kitty and sixel both", "\x1b_Gi=31;OK\x1b\\\x1b[?62;4c", true, true, true, 0, 0, TerminalGraphics::kitty},
        {"a refused kitty query", "\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62;4c", true, true, false, 0, 0,
         TerminalGraphics::sixel},
        {"another image's answer", "\x1b_Gi=7;OK\x1b\\\x1b[?62c", true, false, false, 0, 0, TerminalGraphics::blocks},
        {"keys typed before the answers", "ab\x1b[A\x1b[?62;4c", true, true, false, 0, 0, TerminalGraphics::sixel},
        {"an answer cut short", "\x1b_Gi=31;OK\x1b\\\x1b[?62;4", false, false, true, 0, 0, TerminalGraphics::kitty},
        {"a text area report without sizes", "\x1b[4;0;0t\x1b[?1;2c", true, false, false, 0, 0,
         TerminalGraphics::blocks},
        {"keys after the device attributes", "\x1b[?62c\x1b[?63;4c", true, false, false, 0, 0,
         TerminalGraphics::blocks},
        {"a sixel geometry refused", "\x1b[?2;3;0S\x1b[?63;4c", true, true, false, 0, 0, TerminalGraphics::sixel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TerminalReply r = parse_terminal_reply(c.bytes);
        EXPECT_EQ(r.complete, c.complete);
        EXPECT_EQ(r.sixel, c.sixel);
        EXPECT_EQ(r.kitty, c.kitty);
        EXPECT_EQ(r.text_width_px, c.width_px);
        EXPECT_EQ(r.text_height_px, c.height_px);
        EXPECT_EQ(graphics_of_reply(r), c.graphics);
    }
}

// A pseudo-terminal for ask_terminal: zavel's end is the follower, the test plays the terminal.
struct PseudoTerminal {
    int leader = -1;
    int follower = -1;
    // A fatal ASSERT cannot be used in a constructor, so a failed openpty is recorded and the test
    // runs on with both descriptors at -1.
    PseudoTerminal() { EXPECT_EQ(openpty(&leader, &follower, nullptr, nullptr, nullptr), 0); }
    ~PseudoTerminal() {
        // The object owns both descriptors, so a thread that uses them has to be joined before it
        // goes out of scope.
        close(leader);
        close(follower);
    }
    std::string read_leader() {
        std::string out;
        char buffer[256];
        ssize_t n = 0;
        while ((n = read(leader, buffer, sizeof buffer)) > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            // A read may return any part of the question, so the end is looked for in the text
            // gathered so far, not in the latest chunk. Without that ending the loop blocks in
            // read until the other end closes or fails.
            if (out.ends_with("\x1b[c")) break;
        }
        return out;
    }
};

TEST(AskTerminal, TheAnswerEndsTheWaitAndTheModesComeBack) {
    PseudoTerminal pty;
    termios before{};
    ASSERT_EQ(tcgetattr(pty.follower, &before), 0);
    // The terminal reads the question whole, then answers, with a key typed after the answer.
    std::string asked;
    // ask_terminal blocks the test's own thread while it waits, so the terminal's side has to run
    // on another one.
    std::thread terminal([&] {
        asked = pty.read_leader();
        // The text area report gives height before width: 400;640 must come out as 640 wide and
        // 400 high.
        const std::string answer = "\x1b[4;400;640t\x1b[?63;4cx";
        EXPECT_EQ(write(pty.leader, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
    });
    const auto start = std::chrono::steady_clock::now();
    const TerminalReply r = ask_terminal(pty.follower, pty.follower, 5000);
    const auto took = std::chrono::steady_clock::now() - start;
    // The join has to come before asked is read, since the other thread writes it.
    terminal.join();
    EXPECT_EQ(asked, terminal_query());
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(r.sixel);
    EXPECT_EQ(r.text_width_px, 640);
    EXPECT_EQ(r.text_height_px, 400);
    // Half of the 5000 ms timeout: a return within it can only come from the answer.
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    termios after{};
    ASSERT_EQ(tcgetattr(pty.follower, &after), 0);
    // The local flags and VMIN are what reading unbuffered, unechoed input changes, so they show
    // whether the terminal was put back.
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
}

TEST(AskTerminal, SilenceGivesAnIncompleteReplyAfterTheTimeout) {
    PseudoTerminal pty;
    const auto start = std::chrono::steady_clock::now();
    const TerminalReply r = ask_terminal(pty.follower, pty.follower, 150);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(graphics_of_reply(r), TerminalGraphics::blocks);
    // The lower bound leaves 10 ms for timer rounding, the upper one plenty for a busy machine.
    EXPECT_GE(took, std::chrono::milliseconds(140));
    EXPECT_LT(took, std::chrono::milliseconds(1500));
}

TEST(AskTerminal, NoTerminalNoQuestion) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const TerminalReply r = ask_terminal(pipe_fds[0], pipe_fds[1], 1000);
    EXPECT_FALSE(r.complete);
    // The write end must be closed before the read. With it open, reading an empty pipe would
    // block; closed, the read returns 0, unless question bytes were left in the pipe.
    close(pipe_fds[1]);
    char c = 0;
    EXPECT_EQ(read(pipe_fds[0], &c, 1), 0);  // nothing was written
    close(pipe_fds[0]);
}

TEST(PlacePicture, WholeFactorsOrAFittedReduction) {
    const GraphicsPage vga = page_of(640, 480);
    const GraphicsPage ega = page_of(640, 350);
    const GraphicsPage hercules = page_of(720, 348);
    struct Case {
        const char* what;
        // A reference, so the three pages above have to outlive the table.
        const GraphicsPage& page;
        PictureRoom room;
        PicturePlacement expected;
    };
    // In "the last row kept free" a cell is 8 x 19 pixels. 24 rows give a height of 456, 4:3 makes
    // the width 608 or 76 columns, and centring leaves (100 - 76) / 2 = 12 columns on the left.
    // Sizes that are not whole cells round up: 633 pixels take 80 columns. Enlargement goes by
    // whole factors, so 1180 free pixel rows still give 960. The picture stays at row 0.
    const Case cases[] = {
        {"VGA at its own size, centred", vga, {100, 40, 800, 800, 0, 0, false}, {10, 0, 80, 24, 640, 480}},
        {"every row used", vga, {100, 25, 800, 475, 0, 0, false}, {10, 0, 80, 25, 633, 475}},
        {"the last row kept free", vga, {100, 25, 800, 475, 0, 0, true}, {12, 0, 76, 24, 608, 456}},
        {"twice the size", vga, {200, 60, 1600, 1200, 0, 0, true}, {20, 0, 160, 48, 1280, 960}},
        {"once within a largest image", vga, {200, 60, 1600, 1200, 1000, 1000, true}, {60, 0, 80, 24, 640, 480}},
        {"reduced to a largest image", vga, {200, 60, 1600, 1200, 400, 1000, true}, {75, 0, 50, 15, 400, 300}},
        {"EGA as 4:3", ega, {100, 40, 800, 800, 0, 0, false}, {10, 0, 80, 24, 640, 480}},
        {"Hercules as 4:3", hercules, {100, 40, 800, 800, 0, 0, false}, {5, 0, 90, 27, 720, 540}},
        {"reduced, bound by the height", vga, {80, 25, 640, 400, 0, 0, true}, {8, 0, 64, 24, 512, 384}},
        {"reduced, bound by the width", vga, {80, 50, 400, 1000, 0, 0, false}, {0, 0, 80, 15, 400, 300}},
        {"unknown pixels: 8 x 16 cells", vga, {80, 25, 0, 0, 0, 0, true}, {8, 0, 64, 24, 512, 384}},
        {"no room", vga, {80, 1, 640, 16, 0, 0, true}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PicturePlacement p = place_picture(c.page, c.room);
        EXPECT_EQ(p.column, c.expected.column);
        EXPECT_EQ(p.row, c.expected.row);
        EXPECT_EQ(p.columns, c.expected.columns);
        EXPECT_EQ(p.rows, c.expected.rows);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
    }
}

TEST(ScaledPage, OwnSizeEnlargedAndReduced) {
    GraphicsPage g = page_of(8, 6);
    g.put_pixel(0, 0, 3);
    g.put_pixel(7, 5, 12);
    g.put_pixel(4, 2, 9);
    // At its own size the picture is the page.
    const std::vector<std::uint8_t> same = scaled_page(g, 8, 6);
    // Copied into a vector so that the comparison is by content.
    std::vector<std::uint8_t> page(g.pixels().begin(), g.pixels().end());
    EXPECT_EQ(same, page);
    // Twice the size: every page pixel a 2 x 2 block.
    const std::vector<std::uint8_t> twice = scaled_page(g, 16, 12);
    ASSERT_EQ(twice.size(), 16u * 12u);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(twice[static_cast<std::size_t>(y * 16 + x)], g.get_pixel(x / 2, y / 2)) << x << "," << y;
    // Half the size: a lone lit pixel in a block of black survives.
    const std::vector<std::uint8_t> half = scaled_page(g, 4, 3);
    ASSERT_EQ(half.size(), 12u);
    // Output pixel (x, y) stands for the 2 x 2 block from (2x, 2y): page pixel (4, 2) lands at (2,
    // 1) and (7, 5) at (3, 2). The block behind (1, 1) is wholly black and stays 0.
    EXPECT_EQ(half[0], 3);
    EXPECT_EQ(half[1 * 4 + 2], 9);
    EXPECT_EQ(half[2 * 4 + 3], 12);
    EXPECT_EQ(half[1 * 4 + 1], 0);
    EXPECT_TRUE(scaled_page(g, 0, 3).empty());
}

TEST(ScaledPage, TheMostFrequentLitColourWins) {
    GraphicsPage g = page_of(4, 4);
    g.put_pixel(0, 0, 2);
    g.put_pixel(1, 0, 5);
    g.put_pixel(0, 1, 5);
    const std::vector<std::uint8_t> one = scaled_page(g, 1, 1);
    ASSERT_EQ(one.size(), 1u);
    // The one block holds thirteen black pixels, two of colour 5 and one of colour 2. Black does
    // not compete although it has the majority, and 5 beats the 2 that comes first.
    EXPECT_EQ(one[0], 5);
}

// The base64 payload of the kitty sequences, and the keys of each.
struct KittyParts {
    std::vector<std::string> keys;
    std::string payload;
};

KittyParts kitty_parts(const std::string& s) {
    KittyParts parts;
    // Group 1 takes the keys up to the semicolon and group 2 the payload up to the escape. The
    // four backslashes reach the regex as two, which match one. Text that does not fit the pattern
    // is skipped without notice.
    const std::regex sequence("\x1b_G([^;\x1b]*);([^\x1b]*)\x1b\\\\");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), sequence); it != std::sregex_iterator(); ++it) {
        parts.keys.push_back((*it)[1]);
        parts.payload += (*it)[2];
        // The kitty protocol allows at most 4096 payload bytes in one chunk.
        EXPECT_LE((*it)[2].length(), 4096u);
    }
    return parts;
}

std::vector<std::uint8_t> from_base64(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        // Each digit adds six bits at the low end, and a byte is taken off once eight are waiting.
        // For "iV" the values 34 and 21 give 2197 with 12 bits; shifted right by 4 that is 137, or
        // 0x89, with 4 bits left over. Old bits above the byte vanish in the cast. The text may
        // hold nothing but base64 digits and closing padding.
        bits = (bits << 6) | static_cast<std::uint32_t>(digits.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return out;
}

TEST(KittyImage, ThePageAsShownInChunkedPng) {
    GraphicsPage g = page_of(640, 480);
    g.set_colour(14);
    g.line(0, 0, 639, 479);
    const PicturePlacement p{10, 0, 80, 24, 640, 480};
    const std::string image = kitty_image(g, p, false);
    const KittyParts parts = kitty_parts(image);
    ASSERT_GE(parts.keys.size(), 1u);
    // rfind from position 0 tests for a prefix. With q=2 the terminal sends no answers, which
    // would otherwise arrive among the typed keys, and C=1 leaves the cursor where it was.
    EXPECT_EQ(parts.keys.front().rfind("a=T,f=100,i=1,p=1,q=2,C=1,", 0), 0u) << parts.keys.front();
    // m=0 marks the last chunk and must be its final key, three characters from the end.
    EXPECT_EQ(parts.keys.back().find("m=0"), parts.keys.back().size() - 3);
    // Writing i + 1 < size leaves the last chunk out; a picture sent in one chunk has nothing to
    // check here.
    for (std::size_t i = 0; i + 1 < parts.keys.size(); ++i) EXPECT_NE(parts.keys[i].find("m=1"), std::string::npos);
    const auto png = testing::decode_png(from_base64(parts.payload));
    ASSERT_TRUE(png.has_value());
    ASSERT_EQ(png->width, 640);
    ASSERT_EQ(png->height, 480);
    const std::array<Rgb8, 16> shown = g.shown_colours();
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{320, 240}, std::pair{639, 479}, std::pair{5, 400}}) {
        const Rgb8 want = shown[static_cast<std::size_t>(g.get_pixel(x, y))];
        // Three bytes a pixel, row by row: (320, 240) starts at (240 * 640 + 320) * 3 = 461760.
        const std::uint8_t* got = &png->rgb[static_cast<std::size_t>((y * 640 + x) * 3)];
        EXPECT_EQ(got[0], want.r) << x << "," << y;
        EXPECT_EQ(got[1], want.g);
        EXPECT_EQ(got[2], want.b);
    }
    // Fitted to cells when the terminal's pixels are unknown.
    const KittyParts in_cells = kitty_parts(kitty_image(g, p, true));
    ASSERT_FALSE(in_cells.keys.empty());
    // The numbers are the placement's 80 columns and 24 rows, so the terminal scales the picture
    // to those cells.
    EXPECT_NE(in_cells.keys.front().find(",c=80,r=24,"), std::string::npos) << in_cells.keys.front();
    EXPECT_EQ(kitty_delete_images(), "\x1b_Ga=d,d=A,q=2\x1b\\");
}

TEST(SixelEncoder, APalettedPictureInOneImage) {
    const std::vector<Rgb8> palette = {{0, 0, 0}, {255, 255, 85}, {85, 85, 255}};
    // A sixel band covers six rows, so the seventh row forces a second band. The pixel of colour 2
    // is the last of the picture, in the last column of that band.
    std::vector<std::uint8_t> picture(12 * 7, 0);
    picture[0] = 1;
    picture[12 * 6 + 11] = 2;
    const std::string six = encode_sixel(picture, 12, 7, palette);
    ASSERT_FALSE(six.empty());
    EXPECT_TRUE(six.starts_with("\x1bP"));
    EXPECT_TRUE(six.ends_with("\x1b\\"));
    EXPECT_NE(six.find('q'), std::string::npos);
    // The raster attributes give a 1:1 pixel aspect, then width and height.
    EXPECT_NE(six.find("\"1;1;12;7"), std::string::npos) << six;
    // Colours in percent: yellow 100;100;33, light blue 33;33;100.
    EXPECT_NE(six.find(";2;100;100;33"), std::string::npos) << six;
    // Sixel colours run from 0 to 100, so 85 of 255 becomes 33.
    EXPECT_NE(six.find(";2;33;33;100"), std::string::npos) << six;
}

TEST(SixelEncoder, RefusesWhatItCannotShow) {
    const std::vector<Rgb8> palette = {{0, 0, 0}, {255, 255, 255}};
    EXPECT_TRUE(encode_sixel(std::vector<std::uint8_t>(4, 2), 2, 2, palette).empty());  // index beyond the palette
    EXPECT_TRUE(encode_sixel(std::vector<std::uint8_t>(3, 0), 2, 2, palette).empty());  // too few pixels
    EXPECT_TRUE(encode_sixel({}, 0, 0, palette).empty());
    // With an empty palette even index 0 is out of range. As in the other refusals, the result is
    // an empty string.
    EXPECT_TRUE(encode_sixel(std::vector<std::uint8_t>(4, 0), 2, 2, {}).empty());
}

}  // namespace
}  // namespace zavel::platform::presenters
