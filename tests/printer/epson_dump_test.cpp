// Tests of the Epson dumps: golden streams of a drawn page, the stream read back into dots on
// every adapter, Esc during a dump and failed writes.
#include "zavel/printer/epson_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/printer/dump_decode.h"

namespace zavel::printer {
namespace {

namespace platform = zavel::platform;
using testing::Dots;

// The stored streams pin the exact bytes of the VGA page in both directions; the second argument
// of epson_dump picks upright (false) or sideways (true). A mismatch here says only that some byte
// changed, while the tests that read the stream back tell whether the dots are still right.
TEST(EpsonDump, GoldenStreamsOfTheShapesPage) {
    const platform::GraphicsPage page = testing::shapes_page();
    testing::check_golden_bytes("epson_upright_vga.prn", epson_dump(page, false));
    testing::check_golden_bytes("epson_sideways_vga.prn", epson_dump(page, true));
}

TEST(EpsonDump, ShapesPageDotsAtTheirDrawnPlaces) {
    const platform::GraphicsPage page = testing::shapes_page();
    const testing::EpsonStream upright = testing::read_epson(epson_dump(page, false));
    const testing::EpsonStream sideways = testing::read_epson(epson_dump(page, true));
    // A stream that does not parse ends the test here, since dots built from it would mean
    // nothing.
    ASSERT_EQ(upright.error, "");
    ASSERT_EQ(sideways.error, "");
    const Dots up = testing::epson_upright_dots(upright);
    // Sideways, one page row takes two printed columns (960 columns for 480 rows on VGA). The
    // decoder reports through this flag when the two columns of a pair are not alike.
    bool pairs_differ = false;
    const Dots side = testing::epson_sideways_dots(sideways, 640, pairs_differ);
    EXPECT_FALSE(pairs_differ);
    for (const testing::KnownDot& d : testing::shapes_known_dots()) {
        SCOPED_TRACE(std::to_string(d.x) + ", " + std::to_string(d.y));
        EXPECT_EQ(up.at(d.x, d.y), d.dot);
        EXPECT_EQ(side.at(d.x, d.y), d.dot);
    }
    // The blue background is colour number 0: paper everywhere but the drawn pixels.
    std::size_t drawn = 0;
    // Any non-zero colour counts as one dot, whatever its number. Comparing the totals catches
    // stray or missing dots away from the few known places.
    for (const std::uint8_t c : page.pixels()) drawn += c != 0 ? 1 : 0;
    std::size_t printed = 0;
    for (const std::uint8_t d : up.set) printed += d;
    EXPECT_EQ(printed, drawn);
}

// Per adapter and direction: bands, density, bytes per band as sent, what the dots cover.
struct EpsonCase {
    const char* name;
    platform::Adapter adapter;
    bool sideways;
    int bands;
    int density;
    int count;
    int covered_width;
    int covered_height;
};
// A band is 8 dots high. Upright, the bands are the page height div 8: EGA has 350 rows, so 43
// bands cover 344 and the last 6 rows are left out of the comparison. Sideways, the bands are the
// width div 8 (720 / 8 = 90) and the count is twice the height (2 * 350 = 700).
constexpr EpsonCase epson_cases[] = {
    {"VGA upright", platform::Adapter::vga, false, 60, 4, 640, 640, 480},
    {"EGA upright", platform::Adapter::ega, false, 43, 4, 640, 640, 344},
    {"Hercules upright", platform::Adapter::hercules, false, 43, 6, 720, 720, 344},
    {"VGA sideways", platform::Adapter::vga, true, 80, 1, 960, 640, 480},
    {"EGA sideways", platform::Adapter::ega, true, 80, 6, 700, 640, 350},
    {"Hercules sideways", platform::Adapter::hercules, true, 90, 6, 696, 720, 348},
};

TEST(EpsonDump, StreamReadBackGivesThePageOnEveryAdapter) {
    for (const EpsonCase& c : epson_cases) {
        SCOPED_TRACE(c.name);
        const platform::GraphicsPage page = testing::noise_page(platform::adapter_mode(c.adapter));
        const testing::EpsonStream stream = testing::read_epson(epson_dump(page, c.sideways));
        ASSERT_EQ(stream.error, "");
        EXPECT_EQ(stream.line_spacing, 8);
        // The check is an ASSERT because the loop and the dot decoding below rely on the bands. It
        // leaves the whole test, so the adapters after a failing one are not tried.
        ASSERT_EQ(static_cast<int>(stream.bands.size()), c.bands);
        for (std::size_t b = 0; b < stream.bands.size(); ++b) {
            EXPECT_EQ(stream.densities[b], c.density);
            EXPECT_EQ(stream.counts[b], c.count);
        }
        // The paper always advances 90 lines of 8/72 inch.
        EXPECT_EQ(stream.closing_lines, c.bands >= 90 ? 0 : 90 - c.bands);
        bool pairs_differ = false;
        const Dots dots = c.sideways ? testing::epson_sideways_dots(stream, c.covered_width, pairs_differ)
                                     : testing::epson_upright_dots(stream);
        EXPECT_FALSE(pairs_differ);
        EXPECT_TRUE(testing::same_dots(testing::page_dots(page, c.covered_width, c.covered_height), dots));
    }
}

TEST(EpsonDump, BandHeadersAsThePrinterReadsThem) {
    // ESC * m nL nH of the first band, byte for byte.
    struct HeaderCase {
        platform::Adapter adapter;
        bool sideways;
        std::vector<std::uint8_t> header;
    };
    // The last two bytes are the column count, low byte first: 0xD0, 0x02 is 0x02D0 = 720 and
    // 0xC0, 0x03 is 0x03C0 = 960. They must agree with the number of data bytes that follow, or
    // the printer takes data for commands.
    const HeaderCase cases[] = {
        {platform::Adapter::hercules, false, {0x1B, 0x2A, 6, 0xD0, 0x02}},
        {platform::Adapter::vga, false, {0x1B, 0x2A, 4, 0x80, 0x02}},
        {platform::Adapter::vga, true, {0x1B, 0x2A, 1, 0xC0, 0x03}},
        {platform::Adapter::ega, true, {0x1B, 0x2A, 6, 0xBC, 0x02}},
        {platform::Adapter::hercules, true, {0x1B, 0x2A, 6, 0xB8, 0x02}},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.adapter)) + (c.sideways ? " sideways" : " upright"));
        const std::vector<std::uint8_t> dump =
            epson_dump(platform::GraphicsPage(platform::adapter_mode(c.adapter)), c.sideways);
        // The slices below reach to offset 8: 3 bytes of line spacing and 5 of band header. A
        // shorter dump would put the iterators past its end.
        ASSERT_GE(dump.size(), 8u);
        EXPECT_EQ(std::vector<std::uint8_t>(dump.begin(), dump.begin() + 3),
                  (std::vector<std::uint8_t>{0x1B, 0x41, 0x08}));
        EXPECT_EQ(std::vector<std::uint8_t>(dump.begin() + 3, dump.begin() + 8), c.header);
        // ESC @ resets the printer, so the line spacing set at the start does not carry over into
        // the next job.
        EXPECT_EQ(std::vector<std::uint8_t>(dump.end() - 2, dump.end()), (std::vector<std::uint8_t>{0x1B, 0x40}));
    }
}

TEST(EpsonDump, TinyPageOfADriverPrintsTheDriversWholePage) {
    // The page size comes from the driver: a smaller page prints as paper beyond its edge.
    platform::GraphicsMode mode = platform::adapter_mode(platform::Adapter::vga);
    // Only the size is changed; the rest of the mode stays that of VGA. The page would fit in 2
    // bands, yet 60 are expected.
    mode.width = 9;
    mode.height = 10;
    platform::GraphicsPage page(mode);
    // This is the last pixel of the page, in its bottom right corner, so an edge test that is off
    // by one would lose it.
    page.put_pixel(8, 9, 8);
    const testing::EpsonStream stream = testing::read_epson(epson_dump(page, false));
    ASSERT_EQ(stream.error, "");
    ASSERT_EQ(stream.bands.size(), 60u);
    const Dots dots = testing::epson_upright_dots(stream);
    std::size_t printed = 0;
    for (const std::uint8_t d : dots.set) printed += d;
    EXPECT_EQ(printed, 1u);
    EXPECT_TRUE(dots.at(8, 9));
}

// A sink that records the writes and answers Esc at one key test, or fails one write.
struct ScriptedSink {
    int escape_at = 0;  // 1-based key test that sees Esc; 0 never
    int fail_at = 0;    // 1-based write that fails; 0 never
    int tests = 0;
    // Counts attempts, the failing one included, so it also shows whether anything was tried after
    // a failure.
    int writes = 0;
    std::vector<std::uint8_t> bytes;

    // Both callbacks hold a pointer to this object, so it must outlive the returned sink and must
    // not be moved while the sink is in use.
    DumpSink sink() {
        DumpSink s;
        s.write = [this](std::span<const std::uint8_t> data) {
            ++writes;
            // The refused data is not recorded; bytes holds only what was accepted.
            if (writes == fail_at) return false;
            bytes.insert(bytes.end(), data.begin(), data.end());
            return true;
        };
        // The counter is raised before the comparison, so the first test is number 1 and an
        // escape_at of 0 matches none.
        s.escape_pressed = [this] { return ++tests == escape_at; };
        return s;
    }
};

TEST(EpsonDump, EscAfterABandStillAdvancesTheFullPageAndResets) {
    const platform::GraphicsPage page = testing::noise_page(platform::adapter_mode(platform::Adapter::vga));
    const std::vector<std::uint8_t> full = epson_dump(page, false);
    // One upright VGA band: 5 header bytes, 640 columns of one byte each, then CR and LF.
    constexpr std::size_t band_size = 5 + 640 + 2;
    // The first band, an early one and the last. Esc after band 60 still gives cancelled, although
    // all the picture data has been sent.
    for (const int esc_band : {1, 3, 60}) {
        SCOPED_TRACE(esc_band);
        ScriptedSink scripted;
        scripted.escape_at = esc_band;
        EXPECT_EQ(epson_dump(page, false, scripted.sink()), DumpResult::cancelled);
        std::vector<std::uint8_t> expected(full.begin(),
                                           full.begin() + static_cast<std::ptrdiff_t>(3 + esc_band * band_size));
        // Each band already moved the paper one line, so only the rest up to 90 is fed: 87 line
        // ends after band 3.
        for (int line = esc_band; line < 90; ++line) expected.insert(expected.end(), {0x0D, 0x0A});
        expected.insert(expected.end(), {0x1B, 0x40});
        EXPECT_EQ(scripted.bytes, expected);
        // Once Esc has been seen the keyboard is not tested again, not even during the closing
        // line feeds.
        EXPECT_EQ(scripted.tests, esc_band);
    }
}

TEST(EpsonDump, KeysOtherThanEscAreDroppedAndPrintingGoesOn) {
    const platform::GraphicsPage page = testing::noise_page(platform::adapter_mode(platform::Adapter::ega));
    ScriptedSink scripted;  // every key test answers "not Esc"
    EXPECT_EQ(epson_dump(page, true, scripted.sink()), DumpResult::completed);
    EXPECT_EQ(scripted.bytes, epson_dump(page, true));
    EXPECT_EQ(scripted.tests, 80);  // once after every band
}

TEST(EpsonDump, FailedWriteStopsAtOnceWithoutClosing) {
    const platform::GraphicsPage page = testing::noise_page(platform::adapter_mode(platform::Adapter::vga));
    const std::vector<std::uint8_t> full = epson_dump(page, false);
    constexpr std::size_t band_size = 5 + 640 + 2;
    // Write 1 is the line spacing, writes 2 to 61 the bands, write 62 the closing.
    for (const int fail_at : {1, 2, 30, 61, 62}) {
        SCOPED_TRACE(fail_at);
        ScriptedSink scripted;
        scripted.fail_at = fail_at;
        EXPECT_EQ(epson_dump(page, false, scripted.sink()), DumpResult::write_failed);
        // The write counter stops at the failed write, so neither a retry nor the closing was
        // attempted.
        EXPECT_EQ(scripted.writes, fail_at);
        // Bytes accepted before the failure: none for write 1, the 3 spacing bytes for write 2,
        // and 3 + 60 * 647 = 38823 for write 62.
        const std::size_t sent = fail_at == 1 ? 0 : 3 + static_cast<std::size_t>(fail_at - 2) * band_size;
        EXPECT_EQ(scripted.bytes,
                  std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(sent)));
        // The key test follows a band that was written. Failing at write 30 leaves 28 good bands
        // and 28 tests; the spacing and the failed band add none.
        EXPECT_EQ(scripted.tests, fail_at <= 2 ? 0 : std::min(fail_at - 2, 60));
    }
}

}  // namespace
}  // namespace zavel::printer
