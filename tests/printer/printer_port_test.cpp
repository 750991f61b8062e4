// Tests of the raw printer port: bytes reach the file unchanged and appended, a file whole at each
// flush and a device at once, failures to open and to write come back as false and leave a file as
// it was, the program's port opens at its first use and again after a failure.
#include "zavel/platform/printer_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/full_disk.h"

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

TEST_F(PrinterPortTest, AFileGetsItsBytesWholeAtTheFlush) {
    const fs::path file = dir_ / "out.prn";
    std::ofstream(file, std::ios::binary) << "earlier dump";
    PrinterPort port;
    ASSERT_TRUE(port.open(file));
    EXPECT_TRUE(port.write(bytes_of("\x1B@")));
    EXPECT_TRUE(port.write(bytes_of("band")));
    // Held until the dump is over: a program killed meanwhile leaves the file as it was.
    EXPECT_EQ(read_file(file), "earlier dump");
    EXPECT_TRUE(port.flush());
    EXPECT_EQ(read_file(file), "earlier dump\x1B@band");
    EXPECT_TRUE(port.flush());  // nothing held: nothing changes
    EXPECT_EQ(read_file(file), "earlier dump\x1B@band");
    // Through a symbolic link the file it names grows and the link stays.
    fs::create_symlink("out.prn", dir_ / "link.prn");
    ASSERT_TRUE(port.open(dir_ / "link.prn"));
    EXPECT_TRUE(port.write(bytes_of("+")));
    port.close();
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "link.prn")));
    EXPECT_EQ(read_file(file), "earlier dump\x1B@band+");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.prn", "out.prn"}));
}

TEST_F(PrinterPortTest, ADeviceIsWrittenAtOnce) {
    // A FIFO stands for the device: not a regular file, so every write goes straight to it.
    const fs::path fifo = dir_ / "lp0";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    PrinterPort port;
    ASSERT_TRUE(port.open(fifo));
    EXPECT_TRUE(port.write(bytes_of("abc")));
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 3);
    EXPECT_EQ(std::string(got, 3), "abc");
    EXPECT_TRUE(port.flush());
    port.close();
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(PrinterPortFullDisk, FailedFlushLeavesThePrinterFileAndDropsTheDump) {
    testing::TinyFileSystem disk("16k");
    ASSERT_TRUE(disk.write("lp.prn", "first dump"));
    const fs::path file = disk.dir() / "lp.prn";
    PrinterPort port;
    ASSERT_TRUE(port.open(file));
    EXPECT_TRUE(port.write(std::vector<std::uint8_t>(20000, 0x55)));
    disk.fill();
    EXPECT_FALSE(port.flush());
    EXPECT_EQ(disk.read("lp.prn"), "first dump");
    EXPECT_EQ(disk.names(), std::vector<std::string>{"lp.prn"});
    // The failed dump is gone: room again, the next flush adds only the next dump.
    disk.unfill();
    EXPECT_TRUE(port.write(bytes_of(" second")));
    EXPECT_TRUE(port.flush());
    EXPECT_EQ(disk.read("lp.prn"), "first dump second");
}

TEST_F(PrinterPortTest, ProgramPrinterOpensAtFirstUseAndAppendsEachPrint) {
    const fs::path file = dir_ / "lp.prn";
    set_printer_path(file);
    EXPECT_EQ(printer_path(), file);
    EXPECT_FALSE(fs::exists(file));                   // nothing is created before a print
    EXPECT_FALSE(write_printer_port(bytes_of("x")));  // not opened yet
    ASSERT_TRUE(open_printer_port());
    EXPECT_FALSE(fs::exists(file));  // a file is made by the first flush
    EXPECT_TRUE(write_printer_port(bytes_of("ab")));
    EXPECT_TRUE(flush_printer_port());
    EXPECT_EQ(read_file(file), "ab");
    // Still open: the next print needs no opening.
    EXPECT_TRUE(write_printer_port(bytes_of("cd")));
    EXPECT_TRUE(flush_printer_port());
    EXPECT_EQ(read_file(file), "abcd");
    // A new path closes the old port; the next opening uses the new path.
    set_printer_path(dir_ / "second.prn");
    EXPECT_FALSE(write_printer_port(bytes_of("x")));
    ASSERT_TRUE(open_printer_port());
    EXPECT_TRUE(write_printer_port(bytes_of("ef")));
    close_printer_port();  // the way out flushes
    EXPECT_EQ(read_file(dir_ / "second.prn"), "ef");
    EXPECT_EQ(read_file(file), "abcd");
}

TEST_F(PrinterPortTest, ProgramPrinterOpensAgainAfterAFailure) {
    const fs::path file = dir_ / "later" / "lp.prn";
    set_printer_path(file);
    EXPECT_FALSE(open_printer_port());
    // The device turns up: the next print opens it.
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(open_printer_port());
    EXPECT_TRUE(write_printer_port(bytes_of("ok")));
    EXPECT_TRUE(flush_printer_port());
    EXPECT_EQ(read_file(file), "ok");
    // The directory goes away: the flush fails and closes the port.
    fs::remove_all(file.parent_path());
    EXPECT_TRUE(write_printer_port(bytes_of("lost")));
    EXPECT_FALSE(flush_printer_port());
    EXPECT_FALSE(write_printer_port(bytes_of("x")));
    EXPECT_FALSE(open_printer_port());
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
