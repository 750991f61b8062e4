// Tests of free-format numbers and of the count-or-file-name answer.
#include "wendak16/driver/free_form.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace wendak16::driver {
namespace {

// Feeds short texts to the free-format number code and checks both the values and the way each
// failure is reported. The two parsing functions take one string each, while FreeFormReader draws
// groups of floats from a stream into the caller's array and returns a status for each group. A
// test reads until the status is no longer ok, then asks the same reader for the bad token, the
// line number or the count of values, which describe the read just made. The reader tests cover
// separators, line ends, the Ctrl-Z mark and the length limits.
TEST(ParseCountAnswer, DigitsSignsAndBlanksOrAFileName) {
    struct Case { const char* answer; std::optional<int> count; };
    // A count of nullopt means the answer is to be taken as a file name. Blanks are dropped even
    // between digits, so "1 2" is 12, and an answer with no digits at all is the count 0, not a
    // name. A decimal point is enough to make "0.5" a name. The overlong "99999999" comes back as
    // 32768, while 12345 is kept as it is.
    const Case cases[] = {{"3", 3},          {"1 2", 12},         {"", 0},
                          {"        ", 0},   {"a.txt", std::nullopt}, {"0.5", std::nullopt},
                          {" -2 ", -2},      {"+5", 5},           {"12345", 12345},
                          {"99999999", 32768}, {"1-2", std::nullopt}, {"levels", std::nullopt},
                          {"050", 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(parse_count_answer(c.answer), c.count);
    }
}

TEST(ParseReal, FreeFormNumbers) {
    struct Case { const char* text; bool ok; float value; };
    // A "d" marks an exponent as well as "E" does, so "2d-2" is 0.02. An exponent without digits,
    // a lone point, "nan" and a value too large for a float such as 1e99 are all refused. The 0 in
    // the refused rows is a filler and is not compared.
    const Case cases[] = {{"34515", true, 34515.0f}, {"-12.5", true, -12.5f}, {"+.5", true, 0.5f},
                          {"7.", true, 7.0f},        {"1.5E3", true, 1500.0f}, {"2d-2", true, 0.02f},
                          {"451239.25", true, 451239.25f}, {"abc", false, 0}, {"1.2.3", false, 0},
                          {"1e", false, 0},          {".", false, 0},          {"1e99", false, 0},
                          {"12a", false, 0},         {"nan", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No good row expects -1, so a parse that reports success without storing a value is
        // caught.
        float v = -1.0f;
        EXPECT_EQ(parse_real(c.text, v), c.ok);
        if (c.ok) {
            // Exact equality is meant: 0.02 has no exact binary form, so the parser must round to
            // the same float as the literal does.
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(FreeFormReader, PairsOverLinesWithTheRestIgnored) {
    // A pair may run over line ends, as 5 and 6 do across a line break. Once a pair is full the
    // rest of its line is dropped, so the 7 after "6," is lost and the next pair starts at 8.
    std::istringstream in("1 2\n3,4 ignored words\n\n5\n6, 7\n  8\t9\n10 11");  // last line unended
    FreeFormReader reader(in);
    std::vector<std::pair<float, float>> pairs;
    float pair[2];
    while (reader.read(pair, 2) == ReadStatus::ok) pairs.emplace_back(pair[0], pair[1]);
    EXPECT_EQ(pairs, (std::vector<std::pair<float, float>>{{1, 2}, {3, 4}, {5, 6}, {8, 9}, {10, 11}}));
}

TEST(FreeFormReader, ReportsTheBadTokenAndItsLine) {
    std::istringstream in("1 2\n3 x4\n");
    FreeFormReader reader(in);
    float pair[2];
    ASSERT_EQ(reader.read(pair, 2), ReadStatus::ok);
    // The 3 before the bad token is a good number, yet the whole read fails.
    ASSERT_EQ(reader.read(pair, 2), ReadStatus::bad_number);
    EXPECT_EQ(reader.bad_token(), "x4");
    EXPECT_EQ(reader.line_number(), 2);
}

TEST(FreeFormReader, EndOfFileInsideAPair) {
    std::istringstream in("1 2\n3\n");
    FreeFormReader reader(in);
    float pair[2];
    ASSERT_EQ(reader.read(pair, 2), ReadStatus::ok);
    EXPECT_EQ(reader.read(pair, 2), ReadStatus::end_of_file);
    // One value, the 3, was found before the text ran out, which tells a broken pair from an end
    // between pairs.
    EXPECT_EQ(reader.read_count(), 1);
}


// Every way a DOS or old Mac editor ends its lines and its file reads the same pairs.
TEST(FreeFormReader, DosLineEndsAndTheEndOfFileMark) {
    struct Case { const char* name; std::string text; };
    // Each row must give the same three pairs. In the row with text after Ctrl-Z, reading on would
    // add 7 and 8 as a fourth pair.
    const Case cases[] = {
        {"LF", "1 2\n3 4\n5 6\n"},
        {"CR LF", "1 2\r\n3 4\r\n5 6\r\n"},
        {"CR only", "1 2\r3 4\r5 6\r"},
        {"CR only, last line unended", "1 2\r3 4\r5 6"},
        {"Ctrl-Z after the last line end", "1 2\r\n3 4\r\n5 6\r\n\x1a"},
        {"Ctrl-Z in place of the last line end", "1 2\r\n3 4\r\n5 6\x1a"},
        {"nothing after Ctrl-Z is read", "1 2\n3 4\n5 6\x1a\n7 8\nrubbish\n"},
        {"Ctrl-Z after CR-only lines", "1 2\r3 4\r5 6\r\x1a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        FreeFormReader reader(in);
        std::vector<std::pair<float, float>> pairs;
        float pair[2];
        ReadStatus status;
        while ((status = reader.read(pair, 2)) == ReadStatus::ok) pairs.emplace_back(pair[0], pair[1]);
        // A Ctrl-Z taken for a token would end the loop with bad_number and still leave three
        // pairs, so the status is checked as well.
        EXPECT_EQ(status, ReadStatus::end_of_file);
        EXPECT_EQ(pairs, (std::vector<std::pair<float, float>>{{1, 2}, {3, 4}, {5, 6}}));
        EXPECT_EQ(reader.read(pair, 2), ReadStatus::end_of_file);  // and stays ended
    }
}

TEST(FreeFormReader, CrOnlyLinesAreCountedForMessages) {
    std::istringstream in("1 2\r3 4\r\r5 x\r");
    FreeFormReader reader(in);
    float pair[2];
    ASSERT_EQ(reader.read(pair, 2), ReadStatus::ok);
    ASSERT_EQ(reader.read(pair, 2), ReadStatus::ok);
    ASSERT_EQ(reader.read(pair, 2), ReadStatus::bad_number);
    EXPECT_EQ(reader.line_number(), 4);
}

TEST(FreeFormReader, TokensAndLinesAreBounded) {
    // The zeros and the three characters of "1.5" make exactly max_token_length characters, and
    // leading zeros leave the value at 1.5.
    const std::string longest = std::string(max_token_length - 3, '0') + "1.5";
    {
        std::istringstream in(longest + " 2\n");
        FreeFormReader reader(in);
        float pair[2];
        ASSERT_EQ(reader.read(pair, 2), ReadStatus::ok);
        EXPECT_EQ(pair[0], 1.5f);
    }
    {
        std::istringstream in("0" + longest + " 2\n");  // one character more
        FreeFormReader reader(in);
        float pair[2];
        ASSERT_EQ(reader.read(pair, 2), ReadStatus::bad_number);
        EXPECT_EQ(reader.bad_token(), "0" + longest);
    }
    {
        // A token of 60000 characters is kept only as far as a message needs it.
        std::istringstream in("1 2\n" + std::string(60000, '7') + "\n");
        FreeFormReader reader(in);
        float pair[2];
        ASSERT_EQ(reader.read(pair, 2), ReadStatus::ok);
        ASSERT_EQ(reader.read(pair, 2), ReadStatus::bad_number);
        // One character past the limit is kept, just as the token above that was one too long came
        // back whole.
        EXPECT_EQ(reader.bad_token(), std::string(max_token_length + 1, '7'));
    }
    {
        // Numbers first and a note after them: a line of max_line_length characters is read, one
        // character more is not.
        std::istringstream in("1 2 " + std::string(max_line_length - 4, ' ') + "\n3 4 " +
                              std::string(max_line_length - 3, ' ') + "\n5 6\n");
        FreeFormReader reader(in);
        float pair[2];
        ASSERT_EQ(reader.read(pair, 2), ReadStatus::ok);
        // The numbers 3 and 4 stand at the start of the line, but its blanks make it one character
        // too long, and that alone fails the read.
        EXPECT_EQ(reader.read(pair, 2), ReadStatus::line_too_long);
        EXPECT_EQ(reader.line_number(), 2);
    }
}

}  // namespace
}  // namespace wendak16::driver
