// Tests of the PC character set table.
#include "zavel/platform/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace zavel::platform {
namespace {

// Checks the table between PC character codes and Unicode in both directions, and the UTF-8
// encoding, decoding and name conversion that go with it. The glyph rows pair a code with its code
// point and its UTF-8 bytes, so an error in the table can be told from one in the encoder. Later
// tests cover the way back from Unicode, the length boundaries of UTF-8 and malformed input, and
// the last one runs whole names through both steps.
struct GlyphCase {
    std::uint8_t code;
    char32_t unicode;
    const char* utf8;
};

// Written out from the PC character set's chart.
const GlyphCase glyph_cases[] = {
    {0, U' ', " "},
    {1, U'\u263A', "\xE2\x98\xBA"},
    {3, U'\u2665', "\xE2\x99\xA5"},
    {13, U'\u266A', "\xE2\x99\xAA"},
    {24, U'\u2191', "\xE2\x86\x91"},
    {31, U'\u25BC', "\xE2\x96\xBC"},
    {32, U' ', " "},
    {'A', U'A', "A"},
    {'~', U'~', "~"},
    {127, U'\u2302', "\xE2\x8C\x82"},
    {128, U'\u00C7', "\xC3\x87"},
    {130, U'\u00E9', "\xC3\xA9"},
    {156, U'\u00A3', "\xC2\xA3"},
    {176, U'\u2591', "\xE2\x96\x91"},
    {177, U'\u2592', "\xE2\x96\x92"},
    {178, U'\u2593', "\xE2\x96\x93"},
    {179, U'\u2502', "\xE2\x94\x82"},
    {186, U'\u2551', "\xE2\x95\x91"},
    {187, U'\u2557', "\xE2\x95\x97"},
    {188, U'\u255D', "\xE2\x95\x9D"},
    {191, U'\u2510', "\xE2\x94\x90"},
    {192, U'\u2514', "\xE2\x94\x94"},
    {196, U'\u2500', "\xE2\x94\x80"},
    {200, U'\u255A', "\xE2\x95\x9A"},
    {201, U'\u2554', "\xE2\x95\x94"},
    {205, U'\u2550', "\xE2\x95\x90"},
    {217, U'\u2518', "\xE2\x94\x98"},
    {218, U'\u250C', "\xE2\x94\x8C"},
    {219, U'\u2588', "\xE2\x96\x88"},
    {224, U'\u03B1', "\xCE\xB1"},
    {225, U'\u00DF', "\xC3\x9F"},
    {227, U'\u03C0', "\xCF\x80"},
    {241, U'\u00B1', "\xC2\xB1"},
    {243, U'\u2264', "\xE2\x89\xA4"},
    {248, U'\u00B0', "\xC2\xB0"},
    {253, U'\u00B2', "\xC2\xB2"},
    {254, U'\u25A0', "\xE2\x96\xA0"},
    {255, U'\u00A0', "\xC2\xA0"},
};

TEST(Cp437, GlyphsAndTheirUtf8) {
    for (const GlyphCase& c : glyph_cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        EXPECT_EQ(cp437_to_unicode(c.code), c.unicode);
        // A plain C string is enough for the expected bytes because code 0 is shown as a space, so
        // no row contains a NUL.
        EXPECT_EQ(cp437_to_utf8(c.code), std::string(c.utf8));
    }
}

TEST(Cp437, EveryCodeHasItsOwnGlyphExceptZeroShownAsSpace) {
    std::set<char32_t> seen;
    // Code 0 is left out because it shares the space with code 32, and the way back can give only
    // one of them. The counter is wider than the code: a std::uint8_t would wrap from 255 to 0 and
    // the loop would not end.
    for (unsigned code = 1; code < 256; ++code) {
        SCOPED_TRACE(code);
        const char32_t u = cp437_to_unicode(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(seen.insert(u).second) << "glyph used twice";
        const auto back = unicode_to_cp437(u);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, code);
    }
}

TEST(Cp437, CharactersOutsideTheSet) {
    // U+2603 lies close to U+263A, which the set does have as code 1, so a neighbouring code point
    // must not match.
    for (const char32_t u : {U'\u20AC', U'\u0100', U'\U0001F600', U'\u2603'}) {
        SCOPED_TRACE(static_cast<unsigned>(u));
        EXPECT_FALSE(unicode_to_cp437(u).has_value());
    }
}

// The cases sit on the edges where the length changes: U+007F takes one byte and U+0080 two,
// U+07FF two and U+0800 three. U+07FF has eleven one-bits, split into five and six, which gives DF
// BF.
TEST(Cp437, Utf8OfEveryLength) {
    const struct {
        char32_t u;
        const char* utf8;
    } cases[] = {{U'\u007F', "\x7F"}, {U'\u0080', "\xC2\x80"}, {U'\u07FF', "\xDF\xBF"},
                 {U'\u0800', "\xE0\xA0\x80"}, {U'\uFFFD', "\xEF\xBF\xBD"}, {U'\U0001F600', "\xF0\x9F\x98\x80"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.u));
        std::string out;
        append_utf8(out, c.u);
        EXPECT_EQ(out, std::string(c.utf8));
    }
}

// A refusal still reports a length of 1, so a caller that steps by the length gets past the bad
// byte and tries again at the next one.
TEST(Cp437, DecodeUtf8RefusesWhatIsNotUtf8) {
    struct Case {
        const char* text;
        std::optional<char32_t> decoded;
        std::size_t length;
    };
    // Fitting the bit pattern is not enough to be accepted: ED A0 80 would work out to U+D800 and
    // F4 90 80 80 to U+110000, and neither may be encoded.
    const Case cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9", U'\u00E9', 2},
        {"\xE2\x82\xAC", U'\u20AC', 3},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\xE9", std::nullopt, 1},              // Latin-1 é
        {"\xC3", std::nullopt, 1},              // cut short
        {"\xC3\x28", std::nullopt, 1},          // no continuation byte
        {"\xC0\xAF", std::nullopt, 1},          // overlong "/"
        {"\xED\xA0\x80", std::nullopt, 1},      // a surrogate
        {"\xF4\x90\x80\x80", std::nullopt, 1},  // beyond U+10FFFF
        {"\x80", std::nullopt, 1},              // a lone continuation byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at 0, which no case expects, so the length checked below has to come from the
        // call.
        std::size_t length = 0;
        EXPECT_EQ(decode_utf8(c.text, 0, length), c.decoded);
        EXPECT_EQ(length, c.length);
    }
}

// A name between the screen (PC characters) and the disk (UTF-8): é is 130, ñ 164, ü 129; what
// the set lacks, control characters and bytes that are not UTF-8 show as "?", one per character.
TEST(Cp437, NamesBetweenPcCharactersAndUtf8) {
    struct Case {
        const char* pc;
        const char* utf8;
    };
    // These names contain only characters the set has, so they survive the trip in either
    // direction. The accented literals rely on the compiler storing them as UTF-8.
    const Case both_ways[] = {
        {"caf\x82.dat", "café.dat"},
        {"Pe\xA4o_M\x81ller", "Peño_Müller"},
        {"\x80\xE1\xFF", "Çß\u00A0"},
        {"PLAIN.DAT", "PLAIN.DAT"},
        {"", ""},
    };
    for (const Case& c : both_ways) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(pc_name_to_utf8(c.pc), c.utf8);
        EXPECT_EQ(utf8_name_to_pc(c.utf8), c.pc);
    }
    // Checked towards PC characters only, since a "?" no longer tells what it replaced. "\xC3("
    // becomes "?(" because just the bad byte is used up and the bracket is read again on its own,
    // whereas the four bytes of U+1F600 form one character and give one "?".
    const Case shown_only[] = {
        {"?\xA2?no.dat", "łóźno.dat"},
        {"x?.dat", "x\xE9.dat"},
        {"a?b", "a\tb"},
        {"?", "\U0001F600"},
        {"?(", "\xC3("},
    };
    for (const Case& c : shown_only) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf8_name_to_pc(c.utf8), c.pc);
    }
}

}  // namespace
}  // namespace zavel::platform
