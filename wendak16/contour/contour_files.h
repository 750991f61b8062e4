// Contour file names and contents, and the file list "akfiles.lst".
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The outputs of one run: its contour files and the file list that names them. Every file is
// written to a temporary file beside its target; commit() renames them over their targets, the
// contour files in level order and the list last. Until then the previous run's files stay as
// they were, so a run that fails part way costs nothing of the last good one.
class FileList {
public:
    FileList() = default;
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;
    // Removes the temporary files of a run that was not committed.
    ~FileList();

    // Starts the list at path by creating its temporary file; false when that cannot be done
    // (a directory of that name included).
    bool create(const std::string& path);
    // Appends " name" (trailing blanks removed) to the list.
    void add(std::string_view name);
    // Takes over the complete temporary file of target, for commit() to rename.
    void hold(std::string temporary, std::string target);

    // How commit() ended.
    enum class CommitStatus { committed, cannot_write_file, cannot_write_list };
    // Writes the list, then renames the contour files and the list over their targets.
    // failed_name receives the target that could not be put in place. When a rename fails after
    // others succeeded, the old list is removed as well: it would name a mix of two runs.
    CommitStatus commit(std::string& failed_name);
    // Removes every temporary file; the targets stay as they were.
    void discard();

private:
    struct Held {
        std::string temporary;
        std::string target;
    };
    std::string path_;
    std::string temporary_;
    int descriptor_ = -1;
    std::string text_;
    std::vector<Held> held_;
};

// How writing a level's file ended.
enum class WriteStatus {
    written,
    cannot_write_file,  // the temporary file could not be created or written; nothing is listed
};

// Writes the level's contour file to a temporary file beside its target, checks it, hands it to
// list and lists its name. file_name receives the contour file's name (the target).
WriteStatus write_contour_file(std::string_view input_name, float schoener_ratio, float level,
                               int fix_count, const BatchPolygonSet& polygons, FileList& list,
                               std::string& file_name);

}  // namespace wendak16::contour
