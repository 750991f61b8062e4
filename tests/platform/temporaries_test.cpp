// Tests of the temporary files of outputs: their names, the removal of those a killed writer left, and the
// removal of the remembered ones when a signal ends the process.
#include "zavel/platform/temporaries.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zavel::platform {
namespace {

namespace fs = std::filesystem;

// Exercises temporary files in a fresh directory per test, comparing the sorted names left there
// with the names expected. One test plants files under the ids of an ended, the current and a live
// process and runs the stale removal; another checks the name and mode of a newly created file.
// The last forks a child that registers two files, waits for its ready byte over a pipe, then
// kills it and looks at what remains.
class TemporariesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string;
        // root_ is taken from it only after that.
        std::string pattern = (fs::temp_directory_path() / "zavel-temporaries-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // the teardown.
        fs::remove_all(root_, ec);
    }
    void touch(const std::string& name) const { std::ofstream(root_ / name) << "x"; }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(root_)) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path root_;
};

// A process id that no process has: a child that has ended and been waited for.
pid_t ended_process() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stream flushing that the child inherited from the test
    // process.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(TemporariesFixture, StaleTemporariesOfGoneProcessesAreRemovedAndNothingElse) {
    const std::string gone = std::to_string(ended_process());
    const std::string own = std::to_string(::getpid());
    // The parent is a process that is certainly running and is not this one.
    const std::string alive = std::to_string(::getppid());
    touch(".t.csv.tmp" + gone + "-Ab12Cd");   // a killed writer's: removed
    touch(".t.csv.tmp" + own + "-Ab12Cd");    // this process's own: kept
    touch(".t.csv.tmp" + alive + "-Ab12Cd");  // a live process's: kept
    touch(".t.csv.tmp-Ab12Cd");               // no process id: not ours
    touch(".t.csv.tmp" + gone + "x");         // no "-" after the id: not ours
    touch(".u.csv.tmp" + gone + "-Ab12Cd");   // another output's
    touch("t.csv");
    remove_stale_temporaries(root_.string(), temporary_name_start("t.csv"));
    std::vector<std::string> kept = {
        ".t.csv.tmp" + own + "-Ab12Cd", ".t.csv.tmp" + alive + "-Ab12Cd", ".t.csv.tmp-Ab12Cd",
        ".t.csv.tmp" + gone + "x",      ".u.csv.tmp" + gone + "-Ab12Cd",  "t.csv"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names(), kept);
}

TEST_F(TemporariesFixture, NewTemporariesAreNamedAfterTheOutputAndThisProcess) {
    const NewTemporary made = create_temporary(root_.string(), own_temporary_name_start("areas.csv"));
    ASSERT_GE(made.fd, 0);
    ::close(made.fd);
    const std::string name = fs::path(made.path).filename().string();
    EXPECT_EQ(name.rfind(".areas.csv.tmp" + std::to_string(::getpid()) + "-", 0), 0u) << name;
    // Six more characters follow the dash, as in "-Ab12Cd".
    EXPECT_EQ(name.size(), (".areas.csv.tmp" + std::to_string(::getpid()) + "-").size() + 6);
    EXPECT_EQ(fs::status(made.path).permissions(), fs::perms(0600));
    forget_temporary(made.ticket);
}

TEST_F(TemporariesFixture, ASignalRemovesTheRememberedTemporariesAndEndsTheProcessByIt) {
    // Each signal needs its own child, since the signal ends it.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            remove_temporaries_on_signals();
            const NewTemporary made = create_temporary(root_.string(), own_temporary_name_start("out.gpkg"));
            // The ticket is taken before its file exists and stays in scope while the child waits,
            // because the loop below never ends.
            const TemporaryTicket journal((root_ / ".out.gpkg.journal-of-the-child").string());
            std::ofstream(root_ / ".out.gpkg.journal-of-the-child") << "j";
            // Sent only once both files are there, so the signal cannot arrive before there is
            // something to remove.
            const char go = made.fd >= 0 ? 'y' : 'n';
            (void)::write(ready[1], &go, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char go = 0;
        // The parent has closed its own write end, so a child that dies early gives end of file
        // here, not a hang.
        ASSERT_EQ(::read(ready[0], &go, 1), 1);
        ::close(ready[0]);
        ASSERT_EQ(go, 'y');
        EXPECT_EQ(names().size(), 2u);
        ::kill(child, sig);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), sig);
        }
        // The child has been waited for, so its removals are over by now.
        EXPECT_EQ(names(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace zavel::platform
