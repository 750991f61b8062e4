// Tests of the line editors and the key and text helpers.
#include "zavel/ui/entry_fields.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/feed_presenter.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/ui/screen.h"

namespace zavel::ui {
namespace {

using zavel::testing::cell_attr;
using zavel::testing::cell_char;
using zavel::testing::cells_text;
using zavel::testing::FeedPresenter;
using zavel::testing::text_keys;
namespace keys = zavel::testing;

// Drives the line editors and key helpers with scripted keys, then checks the returned values and
// the cells left on the screen. The + operators build the scripts, and a FeedPresenter hands them
// out one key at a time, keeping a copy of the screen at each read. Those copies let a test see
// what stood there only for a while, such as an error box that is gone when the editor returns.
// The field tests are tables of cases, and each case needs a fresh screen and a new presenter.
std::vector<platform::Key> operator+(std::vector<platform::Key> a, const std::vector<platform::Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The left side must already be a list, so a script starts with text_keys and single keys are
// added after it; a script of one key is written in braces.
std::vector<platform::Key> operator+(std::vector<platform::Key> a, platform::Key b) {
    a.push_back(b);
    return a;
}

// The entry fields run in a text window from column 11, row 6: field (3, 2) is screen (13, 7).
class EntryFields : public ::testing::Test {
protected:
    void SetUp() override {
        zavel::testing::reset_text_screen(true);
        // The pattern has letters in every cell and attributes 0x10 to 0x16, so a blank or a 0x3E
        // found later must have been written by the code under test.
        zavel::testing::fill_pattern();
        platform::set_text_window(11, 6, 70, 20);
        platform::set_text_attr(0x3E);
    }
    // What the numeric error boxes said, in order: "F" format, "B" bounds.
    static std::string error_boxes(const FeedPresenter& feed) {
        std::string kinds;
        for (const auto& screen : feed.key_screens) {
            // The columns follow from centring: 23 characters start at 41 - 11 = 30, and the 27 of
            // the bounds message at 41 - 13 = 28.
            if (cells_text(screen, 30, 9, 23) == "Error in Numeric Format") kinds += 'F';
            if (cells_text(screen, 28, 9, 27) == "Error - Value out of Bounds") kinds += 'B';
        }
        return kinds;
    }
};

struct IntegerCase {
    const char* name;
    int width;
    // The start value is what the variable holds before the call, and it must survive both an
    // escape and an empty enter.
    std::int16_t low, high, start;
    std::vector<platform::Key> keys;
    bool escaped;
    std::int16_t value;
    std::string errors;  // error boxes shown, in order
    // Left empty where the field was escaped, which skips the check of the cells.
    std::string field;   // the screen cells of the field afterwards
};

TEST_F(EntryFields, IntegerField) {
    // After an error one key closes the box and typing starts anew: "256", enter, space, "255",
    // enter gives "B" and 255. An escape at the box leaves the field as well, so no second one is
    // in the script. Typed text stays at the left of the field, while a kept value is written at
    // the right.
    const std::vector<IntegerCase> cases = {
        {"typed value", 4, 1, 255, 7, text_keys("42") + keys::enter_key, false, 42, "", "42  "},
        {"fourth key of width 3 is ignored, backspace drops one", 3, 0, 999, 7,
         text_keys("1234") + keys::backspace_key + keys::enter_key, false, 12, "", "12 "},
        {"empty enter keeps the value right-aligned", 4, 1, 255, 7, {keys::enter_key}, false, 7, "", "   7"},
        {"empty after backspaces keeps the value", 4, 1, 255, 7,
         text_keys("9") + keys::backspace_key + keys::backspace_key + keys::enter_key, false, 7, "", "   7"},
        {"minus sign alone is a format error", 4, -5, 5, 3,
         text_keys("-") + keys::enter_key + platform::Key{'x', 0} + text_keys("2") + keys::enter_key, false, 2, "F",
         "2   "},
        {"zero below 1..255 shows the bounds", 4, 1, 255, 3,
         text_keys("0") + keys::enter_key + keys::escape_key, true, 3, "B", ""},
        {"above the high bound", 4, 1, 255, 3,
         text_keys("256") + keys::enter_key + platform::Key{' ', 0} + text_keys("255") + keys::enter_key, false, 255,
         "B", "255 "},
        {"minus inside the number", 4, -99, 99, 3,
         text_keys("1-2") + keys::enter_key + platform::Key{'x', 0} + text_keys("-12") + keys::enter_key, false, -12,
         "F", "-12 "},
        {"beyond 16 bits is a format error", 6, -32768, 32767, 3,
         text_keys("32768") + keys::enter_key + keys::escape_key, true, 3, "F", ""},
        {"16-bit extremes", 6, -32768, 32767, 3, text_keys("-32768") + keys::enter_key, false, -32768, "",
         "-32768"},
        {"letters, points and extended keys are ignored", 4, 0, 99, 3,
         text_keys("a5.") + keys::left_key + platform::Key{'1', 0} + keys::enter_key, false, 51, "", "51  "},
        {"escape while typing", 4, 0, 99, 3, text_keys("12") + keys::escape_key, true, 3, "", ""},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp once per test, not per case, so it is repeated here to clear
        // away the cells of the case before.
        SetUp();
        FeedPresenter feed(c.keys);
        std::int16_t value = c.start;
        EXPECT_EQ(read_integer_field(3, 2, c.width, c.low, c.high, value), c.escaped);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(error_boxes(feed), c.errors);
        // Leftover keys mean the editor returned too early; ran_out shows the opposite, that it
        // asked for more than the script held.
        EXPECT_EQ(feed.keys_left(), 0u);
        EXPECT_FALSE(feed.ran_out);
        if (!c.field.empty()) {
            EXPECT_EQ(cells_text(13, 7, c.width), c.field);
            // This must hold after an error box too, so the box may not leave its own attribute
            // behind for the field.
            EXPECT_EQ(cell_attr(13, 7), 0x3E);
        }
    }
}

TEST_F(EntryFields, IntegerFieldErasesItselfFirst) {
    FeedPresenter feed({keys::escape_key});
    std::int16_t value = 1;
    read_integer_field(3, 2, 5, 0, 9, value);
    // The first copy is taken before any key is handled, so it shows the field as erased, at
    // columns 13 to 17.
    EXPECT_EQ(cells_text(feed.key_screens.at(0), 13, 7, 5), "     ");
    EXPECT_EQ(cells_text(feed.key_screens.at(0), 18, 7, 1), cells_text(18, 7, 1));
    // A column within the text window: the cursor is back at the start of the field, which is 13
    // on the screen.
    EXPECT_EQ(platform::where_x(), 3);
}

TEST_F(EntryFields, BoundsLineOfAnIntegerField) {
    FeedPresenter feed(text_keys("0") + keys::enter_key + keys::escape_key);
    std::int16_t value = 5;
    read_integer_field(3, 2, 3, 1, 255, value);
    // One copy each for "0", enter and escape; the box is up at the third. The check must stop the
    // test on failure because index 2 is used next.
    ASSERT_EQ(feed.key_screens.size(), 3u);
    // \xF3 is the less-or-equal sign of the PC character set. The bounds have two decimals even
    // for an integer field, 17 characters from 41 - 8 = 33.
    EXPECT_EQ(cells_text(feed.key_screens[2], 33, 10, 17), "1.00 \xF3 X \xF3 255.00");
}

struct RealCase {
    const char* name;
    // The decimals shape only a value the field writes itself: an empty enter turns 10.0 into "
    // 10.00", while typed "3." stays as typed.
    int width, decimals;
    std::int16_t low, high;
    float start;
    std::vector<platform::Key> keys;
    bool escaped;
    float value;
    std::string errors;
    std::string field;
};

TEST_F(EntryFields, RealField) {
    // The bound must be tested before the number is narrowed to float: 1.0000000001 would round to
    // 1.0 as a single and pass a high bound of 1. A leading point is taken in ".5" but is a format
    // error in "-.5".
    const std::vector<RealCase> cases = {
        {"empty enter rewrites the value", 6, 2, 0, 100, 10.0f, {keys::enter_key}, false, 10.0f, "", " 10.00"},
        {"typed decimal is held as a single", 8, 3, 0, 100, 1.0f, text_keys("12.345") + keys::enter_key, false,
         12.345f, "", "12.345  "},
        {"leading point gets a zero", 6, 2, 0, 1, 1.0f, text_keys(".5") + keys::enter_key, false, 0.5f, "", ".5    "},
        {"trailing point", 6, 2, 0, 10, 1.0f, text_keys("3.") + keys::enter_key, false, 3.0f, "", "3.    "},
        {"negative", 6, 2, -10, 10, 1.0f, text_keys("-2.25") + keys::enter_key, false, -2.25f, "", "-2.25 "},
        {"two points are a format error", 6, 2, 0, 100, 1.0f,
         text_keys("1.2.3") + keys::enter_key + platform::Key{'x', 0} + text_keys("7") + keys::enter_key, false, 7.0f,
         "F", "7     "},
        {"minus alone", 6, 2, -10, 10, 1.0f, text_keys("-") + keys::enter_key + keys::escape_key, true, 1.0f, "F", ""},
        {"minus and point", 6, 2, -10, 10, 1.0f, text_keys("-.5") + keys::enter_key + keys::escape_key, true, 1.0f,
         "F", ""},
        {"just above the high bound", 12, 2, 0, 1, 0.5f,
         text_keys("1.0000000001") + keys::enter_key + keys::escape_key, true, 0.5f, "B", ""},
        {"the bounds themselves", 6, 2, 1, 255, 9.0f, text_keys("255.0") + keys::enter_key, false, 255.0f, "",
         "255.0 "},
        {"width limits the text", 4, 1, 0, 9999, 0.0f, text_keys("123456") + keys::enter_key, false, 1234.0f, "",
         "1234"},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FeedPresenter feed(c.keys);
        float value = c.start;
        EXPECT_EQ(read_real_field(3, 2, c.width, c.decimals, c.low, c.high, value), c.escaped);
        // Exact equality is meant: the typed number must come back as the float nearest to it, the
        // same as the literal in the case.
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(error_boxes(feed), c.errors);
        EXPECT_EQ(feed.keys_left(), 0u);
        if (!c.field.empty()) {
            EXPECT_EQ(cells_text(13, 7, c.width), c.field);
        }
    }
}

struct TextFieldCase {
    const char* name;
    std::size_t maximum;
    std::vector<platform::Key> keys;
    bool escaped;
    std::string text;
};

TEST_F(EntryFields, TextField) {
    const std::vector<TextFieldCase> cases = {
        {"typed text", 20, text_keys("Bird1.dat") + keys::enter_key, false, "Bird1.dat"},
        {"keeps case and punctuation", 20, text_keys("0\\a b*?") + keys::enter_key, false, "0\\a b*?"},
        {"maximum", 3, text_keys("abcdef") + keys::enter_key, false, "abc"},
        {"backspace", 10, text_keys("abc") + keys::backspace_key + text_keys("d") + keys::enter_key, false, "abd"},
        {"backspace on empty", 10, {keys::backspace_key, {'x', 0}, keys::enter_key}, false, "x"},
        {"extended keys are ignored", 10, {keys::up_key, {'q', 0}, keys::alt_p_key, keys::enter_key}, false, "q"},
        {"escape", 10, text_keys("abc") + keys::escape_key, true, "abc"},
        {"empty enter", 10, {keys::enter_key}, false, ""},
    };
    for (const TextFieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FeedPresenter feed(c.keys);
        // A text that no case expects, so an empty enter must really clear it; unlike the number
        // fields, this one does not keep the old value.
        std::string text = "old";
        EXPECT_EQ(read_text_field(3, 2, c.maximum, text), c.escaped);
        // What the string holds after an escape is not checked, so the text given in the escape
        // case has no effect.
        if (!c.escaped) {
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(cells_text(13, 7, static_cast<int>(c.text.size())), c.text);
        }
        EXPECT_EQ(feed.keys_left(), 0u);
    }
}

TEST_F(EntryFields, TextFieldBackspaceAcrossTheWrap) {
    // A window 6 wide: from (2, 1) five characters fit on the first line, the sixth wraps.
    platform::set_text_window(11, 6, 16, 8);
    platform::set_text_attr(0x1F);
    // "abcde" fills screen columns 12 to 16 of row 6, and "fg" goes to columns 11 and 12 of row 7.
    // Three backspaces take g, f and e, so the last one must step back up to the end of row 6.
    FeedPresenter feed(text_keys("abcdefg") + keys::backspace_key + keys::backspace_key + keys::backspace_key +
                       keys::enter_key);
    std::string text;
    EXPECT_FALSE(read_text_field(2, 1, 20, text));
    EXPECT_EQ(text, "abcd");
    EXPECT_EQ(cells_text(12, 6, 5), "abcd ");
    EXPECT_EQ(cells_text(11, 7, 2), "  ");
    // The cell of the erased "e" must be blanked in the current text attribute.
    EXPECT_EQ(cell_attr(16, 6), 0x1F);
    // The cursor stands where the next character goes.
    EXPECT_EQ(platform::cursor_screen_column(), 16);
    EXPECT_EQ(platform::cursor_screen_row(), 6);
}

TEST(KeyHelpers, ReadKeyPairAndYesNo) {
    zavel::testing::reset_text_screen(true);
    FeedPresenter feed({{'a', 0}, keys::up_key, {'x', 0}, keys::escape_key, {'y', 0}, {'N', 0}});
    // Both start at 1 so that the zeros expected below can only come from the call.
    std::uint8_t ch = 1;
    std::uint8_t ext = 1;
    read_key_pair(ch, ext);
    EXPECT_EQ(ch, 'a');
    EXPECT_EQ(ext, 0);
    read_key_pair(ch, ext);
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(ext, 72);
    // Passes over "x" and escape without taking them for an answer, then gives the typed "y" as a
    // capital.
    EXPECT_EQ(read_yes_no(), 'Y');
    EXPECT_EQ(read_yes_no(), 'N');
    EXPECT_EQ(feed.keys_left(), 0u);
}

TEST(TextPlacement, WriteCentredAndClearRow) {
    zavel::testing::reset_text_screen(true);
    zavel::testing::fill_pattern();
    write_centred(4, 0x4F, "Problem with file write");  // 23 long: from column 41 - 11
    EXPECT_EQ(cells_text(30, 4, 23), "Problem with file write");
    EXPECT_EQ(cell_attr(30, 4), 0x4F);
    // One column to the left the pattern's attribute must remain, so the write colours no more
    // than its text.
    EXPECT_NE(cell_attr(29, 4), 0x4F);
    write_centred(5, 0x4F, "WAIT");
    EXPECT_EQ(cells_text(39, 5, 4), "WAIT");

    platform::set_text_attr(0x1F);
    clear_row(7);
    EXPECT_EQ(cells_text(1, 7, 80), std::string(80, ' '));
    EXPECT_EQ(cell_attr(1, 7), 0x1F);
    EXPECT_EQ(cell_attr(80, 7), 0x1F);
    // These two cells come right after and right before row 7 in the buffer; the pattern has no
    // blanks, so a space here would mean the clearing ran too far.
    EXPECT_NE(cell_char(1, 8), ' ');
    EXPECT_NE(cell_char(80, 6), ' ');
}

TEST(TextPlacement, WriteAtUsesTheTextWindow) {
    zavel::testing::reset_text_screen(true);
    platform::set_text_window(5, 4, 68, 23);
    platform::set_text_attr(0x70);
    write_at(2, 3, "Points");
    // Window position (2, 3) in a window that starts at (5, 4) is screen cell (5 + 1, 4 + 2) = (6,
    // 6).
    EXPECT_EQ(cells_text(6, 6, 6), "Points");
    EXPECT_EQ(cell_attr(6, 6), 0x70);
}

TEST(Conversions, IntegerAndRealTexts) {
    EXPECT_EQ(convert_integer_text("0"), 0);
    EXPECT_EQ(convert_integer_text("-0"), 0);
    EXPECT_EQ(convert_integer_text("007"), 7);
    EXPECT_EQ(convert_integer_text("32767"), 32767);
    EXPECT_EQ(convert_integer_text("-32768"), -32768);
    // The range is not symmetric: 32768 is refused although -32768 is taken.
    EXPECT_EQ(convert_integer_text("32768"), std::nullopt);
    EXPECT_EQ(convert_integer_text("-32769"), std::nullopt);
    // Too large even for 64 bits, so a conversion that wrapped round could slip through the range
    // test.
    EXPECT_EQ(convert_integer_text("99999999999999999999"), std::nullopt);
    EXPECT_EQ(convert_integer_text(""), std::nullopt);
    EXPECT_EQ(convert_integer_text("-"), std::nullopt);
    EXPECT_EQ(convert_integer_text("--1"), std::nullopt);
    EXPECT_EQ(convert_integer_text("1-"), std::nullopt);

    // The fractions here are sums of powers of two and therefore exact in binary, so equality with
    // the literals is sound.
    EXPECT_EQ(convert_real_text("0.5"), 0.5L);
    EXPECT_EQ(convert_real_text("-12.25"), -12.25L);
    EXPECT_EQ(convert_real_text("3."), 3.0L);
    // Refused here although the real field takes ".5" as 0.5; the allowance for a leading point
    // belongs to the field, not to this function.
    EXPECT_EQ(convert_real_text(".5"), std::nullopt);
    EXPECT_EQ(convert_real_text("-"), std::nullopt);
    EXPECT_EQ(convert_real_text("1.2.3"), std::nullopt);
    EXPECT_EQ(convert_real_text("1-"), std::nullopt);
    EXPECT_EQ(convert_real_text(""), std::nullopt);
}

}  // namespace
}  // namespace zavel::ui
