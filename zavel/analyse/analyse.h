// `zavel analyse`: the whole analysis of many files and animals from the command line, as a table, figures
// and GIS layers, with the statistics page's numbers.
#pragma once

namespace zavel::analyse {

// Runs the subcommand on the arguments after "zavel" (argv[0] is "analyse"); returns the exit status: 0 every
// data set analysed and every output written, 1 some failed (each named on standard error), 2 bad usage.
int run_analyse(int argc, const char* const* argv);

}  // namespace zavel::analyse
