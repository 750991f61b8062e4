// Tests of the text made safe for a terminal.
#include "zavel/platform/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace zavel::platform {
namespace {

struct PrintableCase {
    std::string in;
    std::string out;
};

TEST(Printable, CommandsAndStrayBytesBecomeHexEscapes) {
    const PrintableCase cases[] = {
        {"plain name, 12.5 ha", "plain name, 12.5 ha"},
        {"\x1b]0;PWNED\x07\x1b[2J", "\\x1b]0;PWNED\\x07\\x1b[2J"},  // a title change and a screen clear
        {"tab\there\nnew line\r", "tab\\x09here\\x0anew line\\x0d"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        {"J\xc3\xbcrgen \xe2\x80\x94 caf\xc3\xa9", "J\xc3\xbcrgen \xe2\x80\x94 caf\xc3\xa9"},  // UTF-8 kept
        {"csi \xc2\x9b" "2J", "csi \\xc2\\x9b2J"},  // C1 control U+009B
        {"latin-1 J\xfcrgen", "latin-1 J\\xfcrgen"},  // not UTF-8
        {"cut \xe2\x80", "cut \\xe2\\x80"},
    };
    for (const PrintableCase& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(printable(c.in), c.out);
    }
}

}  // namespace
}  // namespace zavel::platform
