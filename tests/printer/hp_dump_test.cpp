// Tests of the HP LaserJet dumps: golden streams of a drawn page, the stream read back into
// dots on every page size, row padding, bit doubling, Esc during a dump and failed writes.
#include "zavel/printer/hp_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/printer/dump_decode.h"

namespace zavel::printer {
namespace {

namespace platform = zavel::platform;
using testing::Dots;

// The iterator pair copies the full length of the string, so zero bytes inside the raster data
// survive.
std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// These pin the exact bytes of both HP dumps, commands and row order included. The read-back tests
// below are the ones that explain what a changed byte does to the picture.
TEST(HpDump, GoldenStreamsOfTheShapesPage) {
    const platform::GraphicsPage page = testing::shapes_page();
    testing::check_golden_bytes("hp_upright_vga.prn", hp_dump_upright(page));
    testing::check_golden_bytes("hp_sideways_vga.prn", hp_dump_sideways(page));
}

TEST(HpDump, ShapesPageDotsAtTheirDrawnPlaces) {
    const platform::GraphicsPage page = testing::shapes_page();
    const testing::HpStream upright = testing::read_hp(hp_dump_upright(page));
    const testing::HpStream sideways = testing::read_hp(hp_dump_sideways(page));
    ASSERT_EQ(upright.error, "");
    ASSERT_EQ(sideways.error, "");
    bool padding_set = false;
    bool doubling_broken = false;
    // The decoder is given the page width because a row is sent in whole bytes; bits to the right
    // of the width are padding and must be 0. At 640 dots a row fills its 80 bytes exactly, so the
    // padding cases come from the odd sizes further down.
    const Dots up = testing::hp_upright_dots(upright, 640, padding_set);
    const Dots side = testing::hp_sideways_dots(sideways, 640, 480, doubling_broken);
    EXPECT_FALSE(padding_set);
    EXPECT_FALSE(doubling_broken);
    for (const testing::KnownDot& d : testing::shapes_known_dots()) {
        SCOPED_TRACE(std::to_string(d.x) + ", " + std::to_string(d.y));
        EXPECT_EQ(up.at(d.x, d.y), d.dot);
        EXPECT_EQ(side.at(d.x, d.y), d.dot);
    }
}

// Page sizes: the three adapters, and tiny pages whose width or height is not a multiple of 8.
struct HpCase {
    const char* name;
    // Only width and height are read by the tests here, to build the page and to size the expected
    // dots.
    platform::GraphicsMode mode;
    std::size_t row_bytes;     // upright: max_x div 8 + 1
    std::size_t column_bytes;  // sideways, before doubling: max_y div 8 + 1
};
// Gives a mode with the default values except for its size, for pages that match no adapter.
platform::GraphicsMode sized(int width, int height) {
    platform::GraphicsMode mode;
    mode.width = width;
    mode.height = height;
    return mode;
}
// Byte counts follow from the highest coordinate: 13 pixels give 12 div 8 + 1 = 2 bytes, while 8
// pixels give 7 div 8 + 1 = 1, without a spare byte. EGA has 350 rows, so 349 div 8 + 1 = 44
// bytes, the last one partly padding.
const HpCase hp_cases[] = {
    {"VGA", platform::adapter_mode(platform::Adapter::vga), 80, 60},
    {"EGA", platform::adapter_mode(platform::Adapter::ega), 80, 44},
    {"Hercules", platform::adapter_mode(platform::Adapter::hercules), 90, 44},
    {"13 x 7", sized(13, 7), 2, 1},
    {"8 x 9", sized(8, 9), 1, 2},
    {"1 x 1", sized(1, 1), 1, 1},
};

TEST(HpDump, UprightReadBackGivesThePage) {
    for (const HpCase& c : hp_cases) {
        SCOPED_TRACE(c.name);
        const platform::GraphicsPage page = testing::noise_page(c.mode);
        const testing::HpStream stream = testing::read_hp(hp_dump_upright(page));
        ASSERT_EQ(stream.error, "");
        EXPECT_EQ(stream.resolution, 100);
        // One raster row is sent for one page row, so nothing is cut off at the bottom, even when
        // the height is not a multiple of 8.
        ASSERT_EQ(stream.rows.size(), static_cast<std::size_t>(c.mode.height));
        // Rows keep their full length even where they end in empty bytes.
        for (const std::vector<std::uint8_t>& row : stream.rows) EXPECT_EQ(row.size(), c.row_bytes);
        bool padding_set = false;
        const Dots dots = testing::hp_upright_dots(stream, c.mode.width, padding_set);
        // For the page 13 wide, the low 3 bits of the second byte lie beyond the edge and must
        // stay clear.
        EXPECT_FALSE(padding_set);
        EXPECT_TRUE(testing::same_dots(testing::page_dots(page, c.mode.width, c.mode.height), dots));
    }
}

TEST(HpDump, SidewaysReadBackGivesThePageAsDoubledDots) {
    for (const HpCase& c : hp_cases) {
        SCOPED_TRACE(c.name);
        const platform::GraphicsPage page = testing::noise_page(c.mode);
        const testing::HpStream stream = testing::read_hp(hp_dump_sideways(page));
        ASSERT_EQ(stream.error, "");
        // The picture is doubled both ways at 150 dots per inch, which gives 75 page pixels per
        // inch; the upright dump prints 100.
        EXPECT_EQ(stream.resolution, 150);
        // A page column becomes a raster row and is sent twice, hence twice the width in rows.
        // Doubling along the row gives twice the column bytes.
        ASSERT_EQ(stream.rows.size(), 2 * static_cast<std::size_t>(c.mode.width));
        for (const std::vector<std::uint8_t>& row : stream.rows) EXPECT_EQ(row.size(), 2 * c.column_bytes);
        bool doubling_broken = false;
        const Dots dots = testing::hp_sideways_dots(stream, c.mode.width, c.mode.height, doubling_broken);
        EXPECT_FALSE(doubling_broken);
        EXPECT_TRUE(testing::same_dots(testing::page_dots(page, c.mode.width, c.mode.height), dots));
    }
}

TEST(HpDump, SmallPageStreamsByteForByte) {
    // 10 x 3: columns 0, 8 and 9 of row 0 set, row 1 empty, column 9 of row 2 set.
    platform::GraphicsPage page(sized(10, 3));
    // The colours differ on purpose: 8, 1, 15 and 2 must all print as the same black dot.
    page.put_pixel(0, 0, 8);
    page.put_pixel(8, 0, 1);
    page.put_pixel(9, 0, 15);
    page.put_pixel(9, 2, 2);
    // The leftmost pixel is the highest bit. Row 0 is 0x80 for column 0 and 0xC0 for columns 8 and
    // 9; row 2 is 0x40 for column 9. The strings with zero bytes are built with a length, since a
    // plain literal would end at the first zero.
    const std::string upright =
        "\x1B*t100R\x1B*r0A"
        "\x1B*b2W\x80\xC0"
        "\x1B*b2W" +
        std::string("\x00\x00", 2) + "\x1B*b2W" + std::string("\x00\x40", 2) + "\x1B*rB\x0C";
    EXPECT_EQ(hp_dump_upright(page), bytes_of(upright));
    // Column 9 (rows 0 and 2: bits 7 and 5, 0xA0), 8 (row 0: 0x80), 7 to 1 empty, 0 (row 0).
    const auto pair = [](const std::string& data) {
        const std::string row = "\x1B*b2W" + data;
        return row + row;
    };
    // The rightmost column goes first. Its 0xA0 is 1010 0000, which doubles to 1100 1100 0000
    // 0000, or 0xCC 0x00; column 8 doubles from 0x80 to 0xC0 0x00.
    std::string sideways = "\x1B*t150R\x1B*r0A" + pair(std::string("\xCC\x00", 2)) + pair(std::string("\xC0\x00", 2));
    // Empty columns are sent in full, because skipping one would shift the rest of the picture.
    for (int x = 7; x >= 1; --x) sideways += pair(std::string("\x00\x00", 2));
    sideways += pair(std::string("\xC0\x00", 2)) + "\x1B*rB\x0C";
    EXPECT_EQ(hp_dump_sideways(page), bytes_of(sideways));
}

TEST(HpDump, WidenBitsDoublesEveryBit) {
    struct WidenCase {
        std::uint8_t in;
        std::uint16_t out;
    };
    // The uneven patterns expose swapped halves or reversed bits: 0xA5 is 1010 0101, which becomes
    // 1100 1100 0011 0011, or 0xCC33.
    constexpr WidenCase cases[] = {{0x00, 0x0000}, {0xFF, 0xFFFF}, {0x01, 0x0003}, {0x80, 0xC000},
                                   {0xA5, 0xCC33}, {0x5A, 0x33CC}, {0x0F, 0x00FF}};
    for (const WidenCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.in));
        EXPECT_EQ(widen_bits(c.in), c.out);
    }
}

// A sink that records the writes and answers Esc at one key test, or fails one write.
struct ScriptedSink {
    int escape_at = 0;
    int fail_at = 0;
    int tests = 0;
    int writes = 0;
    std::vector<std::uint8_t> bytes;

    // The callbacks refer to this object, so it has to stay in place for as long as the dump runs.
    DumpSink sink() {
        DumpSink s;
        s.write = [this](std::span<const std::uint8_t> data) {
            ++writes;
            if (writes == fail_at) return false;
            bytes.insert(bytes.end(), data.begin(), data.end());
            return true;
        };
        s.escape_pressed = [this] { return ++tests == escape_at; };
        return s;
    }
};

constexpr std::size_t opening_size = 7 + 5;  // ESC *t100R (or 150R), ESC *r0A

TEST(HpDump, EscAfterARowStillEndsRasterGraphicsAndEjects) {
    const platform::GraphicsPage page = testing::noise_page(platform::adapter_mode(platform::Adapter::vga));
    struct EscCase {
        bool sideways;
        int esc_at;
        std::size_t row_size;  // bytes per key test: a row, or a row pair
    };
    // A row costs its command plus its data: ESC *b80W is 6 bytes before 80, and ESC *b120W is 7
    // before 120. Row 480 is the last one upright, where Esc still counts as a cancel.
    const EscCase cases[] = {
        {false, 1, 6 + 80}, {false, 480, 6 + 80}, {true, 1, 2 * (7 + 120)}, {true, 5, 2 * (7 + 120)}};
    for (const EscCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.esc_at) + (c.sideways ? " sideways" : " upright"));
        const std::vector<std::uint8_t> full = c.sideways ? hp_dump_sideways(page) : hp_dump_upright(page);
        ScriptedSink scripted;
        scripted.escape_at = c.esc_at;
        const DumpResult result =
            c.sideways ? hp_dump_sideways(page, scripted.sink()) : hp_dump_upright(page, scripted.sink());
        EXPECT_EQ(result, DumpResult::cancelled);
        // The part before Esc must equal the full dump: after 5 sideways pairs that is 12 + 5 *
        // 254 = 1282 bytes, with no half pair at the end.
        std::vector<std::uint8_t> expected(
            full.begin(), full.begin() + static_cast<std::ptrdiff_t>(opening_size + c.esc_at * c.row_size));
        // ESC *rB ends raster graphics and the form feed ejects the sheet. Without them the
        // printer would keep the page and wait for more raster data.
        const std::string closing = "\x1B*rB\x0C";
        expected.insert(expected.end(), closing.begin(), closing.end());
        EXPECT_EQ(scripted.bytes, expected);
    }
}

TEST(HpDump, KeysOtherThanEscAreDroppedAndPrintingGoesOn) {
    const platform::GraphicsPage page = testing::noise_page(sized(20, 12));
    ScriptedSink upright;
    EXPECT_EQ(hp_dump_upright(page, upright.sink()), DumpResult::completed);
    EXPECT_EQ(upright.bytes, hp_dump_upright(page));
    EXPECT_EQ(upright.tests, 12);  // after every row
    ScriptedSink sideways;
    EXPECT_EQ(hp_dump_sideways(page, sideways.sink()), DumpResult::completed);
    EXPECT_EQ(sideways.bytes, hp_dump_sideways(page));
    EXPECT_EQ(sideways.tests, 20);  // after every row pair
}

TEST(HpDump, FailedWriteStopsAtOnceWithoutClosing) {
    const platform::GraphicsPage page = testing::noise_page(sized(20, 12));
    const std::vector<std::uint8_t> full = hp_dump_upright(page);
    constexpr std::size_t row_size = 5 + 3;  // ESC *b3W and 3 bytes
    // Write 1 is the opening, writes 2 to 13 the rows, write 14 the closing.
    for (const int fail_at : {1, 2, 7, 13, 14}) {
        SCOPED_TRACE(fail_at);
        ScriptedSink scripted;
        scripted.fail_at = fail_at;
        EXPECT_EQ(hp_dump_upright(page, scripted.sink()), DumpResult::write_failed);
        EXPECT_EQ(scripted.writes, fail_at);
        // Failing at write 7 leaves the opening and 5 rows, 12 + 5 * 8 = 52 bytes. At write 14 all
        // 12 rows are through and just the closing is lost.
        const std::size_t sent = fail_at == 1 ? 0 : opening_size + static_cast<std::size_t>(fail_at - 2) * row_size;
        EXPECT_EQ(scripted.bytes,
                  std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(sent)));
    }
    // The sideways dump must give up in the same way: the count stays at 3, so no closing was sent
    // after the failure.
    ScriptedSink sideways;
    sideways.fail_at = 3;
    EXPECT_EQ(hp_dump_sideways(page, sideways.sink()), DumpResult::write_failed);
    EXPECT_EQ(sideways.writes, 3);
}

}  // namespace
}  // namespace zavel::printer
