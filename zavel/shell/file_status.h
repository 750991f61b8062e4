// The file status rows 24 and 25 at their start values: the template and the file of the home directory.
#pragma once

#include <string>

namespace zavel::shell {

// The start values of the file selection.
struct FileStatus {
    std::string home_directory;  // the current directory at start-up, ending in "/"
    std::string current_file;    // home_directory + "???"
    std::string file_template;   // home_directory + "*.*"
};
extern FileStatus file_status;

// Start-up: records the current directory as the home directory and resets the selection.
void init_file_status();
// current_file and file_template back to their start values.
void reset_file_selection();
// Clears rows 24 and 25, writes the template on row 24 in col_normal and "The file: " with the
// current file's name and extension on row 25 in col_message.
void show_file_status();

}  // namespace zavel::shell
