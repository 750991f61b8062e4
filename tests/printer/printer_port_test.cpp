// Tests of the raw printer port: bytes reach the file unchanged and appended, failures to open
// and to write come back as false, the program's port opens at its first use and again after a
// failure.
#include "zavel/platform/printer_port.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zavel::platform {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

class PrinterPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zavel_printer_port_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        close_printer_port();
        set_printer_path(fs::path(default_printer_path));
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(PrinterPortTest, BytesReachTheFileUnchangedAndLaterOpeningsAppend) {
    const fs::path file = dir_ / "out.prn";
    // Every byte value, line ends and the DOS end-of-file mark among them.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    {
        PrinterPort port;
        ASSERT_TRUE(port.open(file));
        EXPECT_TRUE(port.is_open());
        EXPECT_TRUE(port.write(bytes_of(all)));
        EXPECT_TRUE(port.write(bytes_of("\r\n\x1A")));
    }
    PrinterPort again;
    ASSERT_TRUE(again.open(file));
    EXPECT_TRUE(again.write(bytes_of("more")));
    again.close();
    EXPECT_FALSE(again.is_open());
    EXPECT_EQ(read_file(file), all + "\r\n\x1A" + "more");
}

TEST_F(PrinterPortTest, FailuresComeBackAsFalse) {
    PrinterPort port;
    EXPECT_FALSE(port.write(bytes_of("x")));  // not open
    EXPECT_FALSE(port.open(dir_ / "missing" / "out.prn"));
    EXPECT_FALSE(port.is_open());
    EXPECT_FALSE(port.open(dir_));  // a directory
    EXPECT_FALSE(port.open(fs::path()));
    EXPECT_FALSE(port.write(bytes_of("x")));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(PrinterPortTest, FullDeviceFailsTheWrite) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    PrinterPort port;
    ASSERT_TRUE(port.open("/dev/full"));
    EXPECT_FALSE(port.write(bytes_of("x")));
}

TEST_F(PrinterPortTest, ProgramPrinterOpensAtFirstUseAndKeepsItsFileOpen) {
    const fs::path file = dir_ / "lp.prn";
    set_printer_path(file);
    EXPECT_EQ(printer_path(), file);
    EXPECT_FALSE(fs::exists(file));                   // nothing is created before a print
    EXPECT_FALSE(write_printer_port(bytes_of("x")));  // not opened yet
    ASSERT_TRUE(open_printer_port());
    EXPECT_TRUE(write_printer_port(bytes_of("ab")));
    // Still the same open file even when its name goes away meanwhile.
    fs::rename(file, dir_ / "moved.prn");
    ASSERT_TRUE(open_printer_port());
    EXPECT_TRUE(write_printer_port(bytes_of("cd")));
    EXPECT_EQ(read_file(dir_ / "moved.prn"), "abcd");
    EXPECT_FALSE(fs::exists(file));
    // A new path closes the old port; the next opening uses the new path.
    set_printer_path(dir_ / "second.prn");
    EXPECT_FALSE(write_printer_port(bytes_of("x")));
    ASSERT_TRUE(open_printer_port());
    EXPECT_TRUE(write_printer_port(bytes_of("ef")));
    EXPECT_EQ(read_file(dir_ / "second.prn"), "ef");
}

TEST_F(PrinterPortTest, ProgramPrinterOpensAgainAfterAFailure) {
    const fs::path file = dir_ / "later" / "lp.prn";
    set_printer_path(file);
    EXPECT_FALSE(open_printer_port());
    // The device turns up: the next print opens it.
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(open_printer_port());
    EXPECT_TRUE(write_printer_port(bytes_of("ok")));
    EXPECT_EQ(read_file(file), "ok");
    if (fs::exists("/dev/full")) {
        set_printer_path("/dev/full");
        ASSERT_TRUE(open_printer_port());
        EXPECT_FALSE(write_printer_port(bytes_of("x")));
        // A failed write closes the port: the next write without opening fails at once.
        EXPECT_FALSE(write_printer_port(bytes_of("x")));
        EXPECT_TRUE(open_printer_port());
    }
}

TEST(PrinterPortDefault, DefaultIsAFileInTheCurrentDirectory) { EXPECT_EQ(printer_path(), fs::path("zavel.prn")); }

}  // namespace
}  // namespace zavel::platform
