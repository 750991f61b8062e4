// Tests of zavel's --printer option on the real program: accepted with a path, refused without
// one, listed by --help; a run that prints nothing leaves no printer file behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;

// Runs zavel in dir with the arguments, standard output and error into files there; returns the
// exit status (-1 when it did not exit normally).
int run_zavel(const fs::path& dir, const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(ZAVEL_EXECUTABLE));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(ZAVEL_EXECUTABLE, argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PrinterOption : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zavel_printer_option_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "quit.keys") << "Q";
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(PrinterOption, AcceptedWithAPathAndNothingIsWrittenWithoutAPrint) {
    EXPECT_EQ(run_zavel(dir_, {"--printer", (dir_ / "lp.prn").string(), "--script", "quit.keys"}), 0);
    EXPECT_FALSE(fs::exists(dir_ / "lp.prn"));
    // Without the option neither: the default file appears only at the first print.
    EXPECT_EQ(run_zavel(dir_, {"--script", "quit.keys"}), 0);
    EXPECT_FALSE(fs::exists(dir_ / "zavel.prn"));
}

TEST_F(PrinterOption, RefusedWithoutAPath) {
    EXPECT_EQ(run_zavel(dir_, {"--script", "quit.keys", "--printer"}), 2);
    EXPECT_NE(read_text(dir_ / "err.txt").find("--printer needs a value"), std::string::npos);
    EXPECT_EQ(run_zavel(dir_, {"--printer", "", "--script", "quit.keys"}), 2);
    EXPECT_NE(read_text(dir_ / "err.txt").find("--printer needs a path"), std::string::npos);
}

TEST_F(PrinterOption, HelpListsIt) {
    EXPECT_EQ(run_zavel(dir_, {"--help"}), 0);
    const std::string help = read_text(dir_ / "out.txt");
    EXPECT_NE(help.find("[--printer PATH]"), std::string::npos);
    EXPECT_NE(help.find("--printer PATH where printed graphics pages go"), std::string::npos);
    EXPECT_NE(help.find("zavel.prn"), std::string::npos);
}

}  // namespace
}  // namespace zavel::testing
