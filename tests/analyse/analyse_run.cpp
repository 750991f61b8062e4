// Runs `zavel analyse` in this process with its streams captured, or the real program with its standard output
// and error captured in files.
#include "tests/analyse/analyse_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zavel/analyse/analyse.h"

namespace zavel::testing {

namespace fs = std::filesystem;

// Captures what one analysis run prints and turns its table into rows that tests can look up by
// column name. The in-process route hands string streams to the analysis, while the program route
// forks, sends the child's output to temporary files and reads them back here. Either way the
// caller passes the captured output to parse_csv and may narrow the rows with rows_of. A file that
// cannot be opened reads as an empty string.
std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

AnalyseOutput run_analyse(const ZavelRun& run, const std::vector<std::string>& args) {
    // The run names its files relative to the work directory, as the program run there would.
    const fs::path kept = fs::current_path();
    // The current directory belongs to the whole process, so it is put back before returning;
    // otherwise later relative paths would resolve inside this run's directory.
    fs::current_path(run.work());
    std::ostringstream out;
    std::ostringstream err;
    AnalyseOutput result;
    result.status = analyse::run_analyse(args, out, err);
    fs::current_path(kept);
    result.out = out.str();
    result.err = err.str();
    return result;
}

AnalyseOutput run_analyse_program(const ZavelRun& run, const std::vector<std::string>& args) {
    std::string pattern = (fs::temp_directory_path() / "zavel-analyse-out-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path out_file = fs::path(pattern) / "out";
    const fs::path err_file = fs::path(pattern) / "err";
    std::vector<std::string> all = {ZAVEL_EXECUTABLE, "analyse"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer to the strings held in `all`, so `all` must be complete before this
    // loop and stay unchanged until execv.
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The output files are opened before the chdir, so their paths still resolve from the
        // parent's directory. Status 126 means this setup failed, 127 below that execv did.
        if (in < 0 || out < 0 || err < 0 || chdir(run.work().c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(ZAVEL_EXECUTABLE, argv.data());
        _exit(127);
    }
    AnalyseOutput result;
    int status = 0;
    // A failed fork or a child ended by a signal leaves the status at -1. Waiting first also
    // ensures the child has finished writing before its files are read.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = read_text_file(out_file.string());
    result.err = read_text_file(err_file.string());
    std::error_code ec;
    fs::remove_all(pattern, ec);
    return result;
}

std::vector<std::map<std::string, std::string>> rows_of(const std::vector<std::map<std::string, std::string>>& rows,
                                                        const std::string& estimator) {
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& row : rows)
        if (row.at("estimator") == estimator) out.push_back(row);
    return out;
}

std::vector<std::map<std::string, std::string>> parse_csv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one, so "a ""b"", c" becomes the single
            // field a "b", c.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            // Only a newline outside quotes ends a record; a quoted one stays in its field.
            field.clear();
        } else if (c == '\n') {
            fields.push_back(field);
            field.clear();
            records.push_back(fields);
            fields.clear();
        } else {
            field += c;
        }
    }
    std::vector<std::map<std::string, std::string>> rows;
    if (records.empty()) return rows;
    for (std::size_t r = 1; r < records.size(); ++r) {
        std::map<std::string, std::string> row;
        // A short record leaves its missing columns out of the map: header a,b,c with record 1,2
        // gives only a and b. Fields beyond the header are dropped.
        for (std::size_t c = 0; c < records[0].size() && c < records[r].size(); ++c) row[records[0][c]] = records[r][c];
        rows.push_back(row);
    }
    return rows;
}

}  // namespace zavel::testing
