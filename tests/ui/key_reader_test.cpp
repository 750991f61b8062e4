// Tests of the program-wide key reader and its print hot keys.
#include "zavel/ui/key_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/feed_presenter.h"

namespace zavel::ui {
namespace {

using zavel::testing::FeedPresenter;
namespace keys = zavel::testing;

// Feeds scripted key presses through read_key_with_print and checks which ones reach the caller as
// a character and an extended code, and which ones the print handler takes. The handler is
// program-wide state set by set_print_handler, so TearDown removes it after each test. Otherwise a
// lambda holding references to a finished test's locals would stay installed.
class KeyReader : public ::testing::Test {
protected:
    void SetUp() override { zavel::testing::reset_text_screen(true); }
    void TearDown() override { set_print_handler(nullptr); }
};

TEST_F(KeyReader, UpperCasesCharactersAndPassesExtendedCodes) {
    FeedPresenter feed({{'a', 0}, {'Z', 0}, {'3', 0}, keys::up_key, {27, 0}});
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> expected = {{'A', 0}, {'Z', 0}, {'3', 0}, {0, 72}, {27, 0}};
    for (const auto& [want_ch, want_ext] : expected) {
        // Both outputs start at 1, a value found in no expected pair, so an output left unwritten
        // fails the comparison.
        std::uint8_t ch = 1;
        std::uint8_t ext = 1;
        read_key_with_print(ch, ext);
        EXPECT_EQ(ch, want_ch);
        EXPECT_EQ(ext, want_ext);
    }
}

TEST_F(KeyReader, WithoutHandlerPrintKeysAreOrdinaryKeys) {
    FeedPresenter feed({keys::alt_p_key, keys::alt_w_key});
    std::uint8_t ch = 1;
    std::uint8_t ext = 0;
    read_key_with_print(ch, ext);
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(ext, 25);
    read_key_with_print(ch, ext);
    EXPECT_EQ(ext, 17);
}

TEST_F(KeyReader, PrintedKeysAreSwallowed) {
    std::vector<std::uint8_t> printed;
    set_print_handler([&printed](std::uint8_t ext) {
        printed.push_back(ext);
        return true;
    });
    FeedPresenter feed({keys::alt_p_key, keys::alt_w_key, keys::alt_p_key, {'q', 0}});
    std::uint8_t ch = 0;
    std::uint8_t ext = 0;
    // One call uses up four keys: three go to the handler, and 'q' is the first to come back.
    read_key_with_print(ch, ext);
    EXPECT_EQ(ch, 'Q');
    EXPECT_EQ(ext, 0);
    EXPECT_EQ(printed, (std::vector<std::uint8_t>{25, 17, 25}));
}

TEST_F(KeyReader, KeysTheHandlerDidNotPrintGoToTheCaller) {
    int calls = 0;
    set_print_handler([&calls](std::uint8_t) {
        ++calls;
        // Returning false hands the key on to the caller, where true would swallow it.
        return false;
    });
    // Alt+Q (16) is not a print key and never reaches the handler.
    FeedPresenter feed({{0, 16}, keys::alt_w_key});
    std::uint8_t ch = 1;
    std::uint8_t ext = 0;
    read_key_with_print(ch, ext);
    EXPECT_EQ(ext, 16);
    EXPECT_EQ(calls, 0);
    read_key_with_print(ch, ext);
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(ext, 17);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace zavel::ui
