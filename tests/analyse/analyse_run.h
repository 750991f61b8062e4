// Runs `zavel analyse` in a ZavelRun's work directory, in this process or as the real program, and reads back
// its table.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/shell/zavel_run.h"

namespace zavel::testing {

// What one run of `zavel analyse` gave.
struct AnalyseOutput {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `zavel analyse ARGS...` in this process (analyse::run_analyse) with the work directory as current
// directory for the run, its streams captured.
AnalyseOutput run_analyse(const ZavelRun& run, const std::vector<std::string>& args);

// Runs the real program `zavel analyse ARGS...` with the work directory as current directory and standard input
// from /dev/null.
AnalyseOutput run_analyse_program(const ZavelRun& run, const std::vector<std::string>& args);

// A CSV table's rows, each a map from the header's names to the fields (RFC 4180 quoting undone).
std::vector<std::map<std::string, std::string>> parse_csv(const std::string& text);

// The rows of the table whose estimator is the one named, in order.
std::vector<std::map<std::string, std::string>> rows_of(const std::vector<std::map<std::string, std::string>>& rows,
                                                        const std::string& estimator);

// The whole file as bytes.
std::string read_text_file(const std::string& path);

}  // namespace zavel::testing
