// Runs the real zavel on a key script and reads back its snaps.
#include "zavel_run.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <fstream>
#include <sstream>

namespace zavel::testing {

namespace fs = std::filesystem;

// The lead byte sets the number of continuation bytes and keeps its low bits: '═' is E2 95 90, so
// 2, 0x15 and 0x10 join to 0x2550.
std::u32string utf32(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = lead;
        if (lead >= 0xF0) { extra = 3; c = lead & 0x07u; }
        else if (lead >= 0xE0) { extra = 2; c = lead & 0x0Fu; }
        else if (lead >= 0xC0) { extra = 1; c = lead & 0x1Fu; }
        ++i;
        // i moves on with k, so a sequence cut short ends at the last byte of the text.
        for (int k = 0; k < extra && i < text.size(); ++k, ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
        out.push_back(c);
    }
    return out;
}

// Writes one to three bytes a character, which covers code points up to U+FFFF.
std::string utf8(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Column and row count from 1. A length beyond the end of the row gives what is left of it.
std::u32string Snap::text(int col, int row, std::size_t length) const {
    assert(row >= 1 && row <= static_cast<int>(rows.size()));
    return rows[static_cast<std::size_t>(row - 1)].substr(static_cast<std::size_t>(col - 1), length);
}

// Each cell takes two digits, so column 47 is read from digits 92 and 93.
std::uint8_t Snap::attr(int col, int row) const {
    const std::string& line = attributes[static_cast<std::size_t>(row - 1)];
    return static_cast<std::uint8_t>(std::stoi(line.substr(static_cast<std::size_t>(col - 1) * 2, 2), nullptr, 16));
}

bool Snap::row_has(int row, std::u32string_view text) const {
    return rows[static_cast<std::size_t>(row - 1)].find(text) != std::u32string::npos;
}

ZavelRun::ZavelRun() {
    // mkdtemp writes the unique name over the six X's, so it needs a string it can change. Each
    // ZavelRun thus has a directory of its own.
    std::string pattern = (fs::temp_directory_path() / "zavel-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = fs::canonical(pattern);
    // zavel works in "work"; the script and the snaps go to "run", where they don't show up among
    // its data files.
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "run");
    work_ = (root_ / "work").string() + "/";
}

ZavelRun::~ZavelRun() {
    std::error_code ec;
    // With the error code remove_all reports failure without throwing, and an exception leaving a
    // destructor would end the test program.
    fs::remove_all(root_, ec);
}

void ZavelRun::write_file(const std::string& relative, std::string_view contents) const {
    const fs::path path = fs::path(work_) / relative;
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the contents are on disk before
    // zavel starts.
    std::ofstream(path, std::ios::binary) << contents;
}

void ZavelRun::copy_points_file(const std::string& relative) const {
    const fs::path path = fs::path(work_) / relative;
    fs::create_directories(path.parent_path());
    // The source is BIRDS.DAT whatever name the copy gets.
    fs::copy_file(fs::path(HOMERANGE_SOURCE_DIR) / "examples" / "BIRDS.DAT", path, fs::copy_options::overwrite_existing);
}

int ZavelRun::run(std::string_view script, const std::vector<std::string>& options) {
    const fs::path script_file = root_ / "run" / "script.txt";
    const fs::path dump = root_ / "run" / "dump";
    // Only the latest run's snaps remain, while the files in work_ stay for the next run.
    fs::remove_all(dump);
    fs::create_directories(dump);
    std::ofstream(script_file, std::ios::binary) << script;
    std::vector<std::string> args = {ZAVEL_EXECUTABLE, "--script", script_file.string(), "--dump", dump.string()};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must be complete by now and stay unchanged
    // until execv. The null pointer marks the end of the list.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leaves by _exit, which skips the exit handlers and buffered output it shares
        // with the test program. The script and dump paths are absolute, so changing directory
        // doesn't affect them.
        if (chdir(work_.c_str()) != 0) _exit(126);
        execv(ZAVEL_EXECUTABLE, argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    // A zavel ended by a signal has no exit status and gives -1, like a failed fork or wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Snap ZavelRun::snap(unsigned number) const {
    char name[8];
    std::snprintf(name, sizeof name, "%03u", number);
    const fs::path dump = root_ / "run" / "dump";
    Snap snap;
    std::ifstream text(dump / (std::string(name) + ".txt"));
    std::ifstream attr(dump / (std::string(name) + ".attr"));
    std::string line;
    while (std::getline(text, line)) snap.rows.push_back(utf32(line));
    while (std::getline(attr, line)) snap.attributes.push_back(line);
    // Missing rows are filled in as blanks with zero attributes, so a snap that does not exist
    // reads as an empty screen; snap_count tells the two apart.
    snap.rows.resize(25, std::u32string(80, U' '));
    snap.attributes.resize(25, std::string(160, '0'));
    return snap;
}

// Only builds the name, so a test can also ask for a picture that should not exist.
fs::path ZavelRun::snap_file(unsigned number, std::string_view extension) const {
    char name[8];
    std::snprintf(name, sizeof name, "%03u", number);
    return root_ / "run" / "dump" / (std::string(name) + "." + std::string(extension));
}

fs::path ZavelRun::snap_image(unsigned number) const { return snap_file(number, "png"); }

unsigned ZavelRun::snap_count() const {
    unsigned count = 0;
    for (const auto& entry : fs::directory_iterator(root_ / "run" / "dump")) {
        // A snap can have .txt, .attr and .png files; counting only .txt counts it once.
        if (entry.path().extension() == ".txt") ++count;
    }
    return count;
}

}  // namespace zavel::testing
