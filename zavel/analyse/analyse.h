// `zavel analyse`: the whole analysis of many files and animals from the command line, as a table, figures
// and GIS layers, with the statistics page's numbers. A library function with a thin main: the arguments and
// the streams in, the exit status out.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace zavel::analyse {

// Told how many files of the run are done: first (0, total), then as files end, last (total, total). Called
// on the thread that called run_analyse, never from a worker.
using ProgressCallback = std::function<void(std::size_t done, std::size_t total)>;
// Told how far a long estimate has come, as a short text ("LSCV 37 % of 150362811 pairs"), from whichever thread
// runs it; empty when it is done, and just before a note of its own is written to err.
using DetailCallback = std::function<void(const std::string& detail)>;

// Runs the subcommand on its arguments (those after "zavel analyse"): the table goes to out unless --table
// names a file, the help to out, every failure, note and usage error to err. Returns the exit status: 0 every
// data set analysed and every output written, 1 some failed (each named on err), 2 bad usage. The settings it
// changes for the run (the fix limit, the centre's kind) are as before when it returns.
int run_analyse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const ProgressCallback& progress = {}, const DetailCallback& detail = {});

// The command as the program's main runs it: argv[0] is "analyse"; standard output and error, and the progress
// bar on standard error when it is a terminal.
int run_analyse(int argc, const char* const* argv);

}  // namespace zavel::analyse
