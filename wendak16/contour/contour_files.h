// Contour file names and contents, and the file list "akfiles.lst".
#pragma once

#include <fstream>
#include <string>
#include <string_view>

#include "wendak16/contour/polys.h"

namespace wendak16::contour {

// Drops one trailing form feed, then trailing blanks.
std::string trim_trailing(std::string_view text);

// The three-digit level code: trunc((level + 0.001) * 100) with leading zeros (0.95 gives "095").
std::string level_code(float level);

// The input name up to the first "." of its last path component, directory kept: the contour
// files go beside the input.
std::string contour_stem(std::string_view input_name);

// Stem + "." + level code.
std::string contour_file_name(std::string_view input_name, float level);

// The whole contour file of one level, lines ended by CR LF.
std::string contour_file_text(std::string_view input_name, float schoener_ratio, float level,
                              int fix_count, const BatchPolygonSet& polygons);

// The list of contour files written completely, one line each.
class FileList {
public:
    // Creates (or empties) the list at path; false when it cannot be created.
    bool create(const std::string& path);
    // Appends " name" and flushes; false when the line cannot be written.
    bool add(std::string_view name);
    // Closes the list; false when a write failed.
    bool close();

private:
    std::ofstream out_;
};

// How writing a level's file ended.
enum class WriteStatus {
    written,
    cannot_write_file,  // the contour file could not be created or written; it is not listed
    cannot_write_list,  // the file was written but its line in the list failed
};

// Writes the level's contour file (replacing one of that name), checks it, then lists it.
// file_name receives the contour file's name.
WriteStatus write_contour_file(std::string_view input_name, float schoener_ratio, float level,
                               int fix_count, const BatchPolygonSet& polygons, FileList& list,
                               std::string& file_name);

}  // namespace wendak16::contour
