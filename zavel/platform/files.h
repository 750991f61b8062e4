// File services: the current directory, DOS-style names on a POSIX file system (both separators,
// drive letters, case-insensitive names and wildcards), path expansion and the directory search.
// Names here are UTF-8, as on disk; the screen's PC characters are converted by the callers
// (cp437.h). Nothing here draws; results come back as values and DOS-style codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zavel::platform {

// Codes of a directory search, as DOS reported them.
inline constexpr std::uint8_t search_found = 0;
inline constexpr std::uint8_t search_no_directory = 3;
inline constexpr std::uint8_t search_access_denied = 5;
inline constexpr std::uint8_t search_no_match = 18;

// The separator of the paths this module returns.
inline constexpr char path_separator = '/';

// The process's current directory as a full path ending in "/".
std::string current_directory();

// True for "\" and "/", which typed names may use alike.
bool is_separator(char c);

// True when the text holds "?" or "*".
bool has_wildcards(std::string_view text);

// Whether a file name matches a pattern, ignoring the case of ASCII and Latin-1 letters ("é"
// matches "É"). Name and pattern are UTF-8 and each split at their last "." into a name part and
// an extension part (a name without a "." has an empty extension), and the parts are matched
// separately: "*" matches any run of characters, "?" one character (a UTF-8 character, or a byte
// that is not UTF-8), and "?" or "*" at the end of a part also match nothing. So
// "*.*" matches every name, also one without a ".", "*" and "*." only names without one, and
// "BIRD?.DAT" matches BIRD.DAT and BIRD1.DAT but not BIRD12.DAT.
bool wildcard_match(std::string_view pattern, std::string_view name);

// A path split into its directory (up to and with the last separator), its name (the rest up to
// the last ".") and its extension (from the last "." on, with the "."; empty when there is none).
struct PathParts {
    std::string directory;
    std::string name;
    std::string extension;
};
PathParts split_path(std::string_view path);

// The full path that a typed path names: "\" becomes "/", a leading drive letter ("C:") is
// dropped, a relative path is taken relative to base_directory (a full path), "." and ".." are
// resolved, and every leading component that exists is replaced by its real name, found by a
// match that ignores case as wildcard_match does (an exact match first). Components after the first missing one, and
// components with wildcards, stay as given. A trailing separator is kept.
std::string expand_path(std::string_view path, std::string_view base_directory);

// What a full path names, following symbolic links; names are matched as by expand_path.
enum class EntryKind : std::uint8_t { Missing, Directory, File, Other };
EntryKind entry_kind(std::string_view path);

// The real name of an existing entry, its components matched case-insensitively; nullopt when
// there is none.
std::optional<std::string> real_path(std::string_view path);

// The outcome of a directory search.
struct DirectorySearch {
    std::uint8_t code = search_no_match;   // search_found, search_no_directory, search_access_denied, search_no_match
    std::vector<std::string> names;        // real names (no directory), ascending by byte value
    bool more = false;                     // names were left off at max_names
};

// Searches the directory of template_path (its last component is the pattern, matched with
// wildcard_match) for ordinary files: regular files and symbolic links to them; directories,
// hidden names (a leading ".") and special files are never listed. Returns at most max_names
// names, the first ones in byte order.
DirectorySearch search_files(std::string_view template_path, std::size_t max_names);

// What replacing a symbolic link does: write the file it names (the link stays), or put the new file in
// the link's place (the file it named is left alone).
enum class LinkRule : std::uint8_t { Follow, Replace };

// Whether replace_file may write path: its directory exists and takes new files, and path names
// nothing yet or a regular file that may be written (following symbolic links with LinkRule::Follow;
// with LinkRule::Replace a link itself is replaced, whatever it names). Space on the disk is not checked.
bool can_replace_file(const std::string& path, LinkRule links = LinkRule::Follow);

// Replaces the file at path with the bytes, or creates it, whole or not at all: the bytes go to
// a new hidden temporary file in the same directory (named as temporaries.h says, removed if a signal
// ends the process; those that killed writers left of the same output are removed first), which is
// flushed to the disk and then takes the file's name. With LinkRule::Follow a symbolic link is
// followed, so the file it names is replaced and the link stays; with LinkRule::Replace the link is
// replaced by the file. A replaced file keeps its permission bits. False when can_replace_file refuses or
// anything failed: the old file is then as it was and no temporary file is left.
bool replace_file(const std::string& path, std::span<const std::uint8_t> bytes, LinkRule links = LinkRule::Follow);

// Whether two paths name one file: the same device and inode where both exist (following symbolic links),
// else the same absolute path once "." and ".." are resolved and the directories that exist are followed
// to their real places.
bool same_file(const std::string& a, const std::string& b);

// Writes all the bytes to the descriptor, again after an interrupted or partial write; false when
// a write failed or wrote nothing.
bool write_all(int fd, std::span<const std::uint8_t> bytes);
inline bool write_all(int fd, std::string_view bytes) {
    return write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The whole contents of a regular file; nullopt when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::string& path);

// How read_bounded_file ended.
enum class BoundedReadStatus : std::uint8_t {
    Read,        // bytes holds the whole file
    Missing,     // nothing of that name
    CannotRead,  // there, but it could not be opened or read
    NotAFile,    // a directory, a device or, unless pipes are allowed, a pipe
    TooLarge,    // more than the bound
};

// The outcome of read_bounded_file.
struct BoundedRead {
    BoundedReadStatus status = BoundedReadStatus::CannotRead;
    std::vector<std::uint8_t> bytes;
};

// The whole contents of a regular file (or, with pipes, of a named or unnamed pipe, read to its end) of at most
// max_bytes bytes. A device, a directory or a pipe not allowed is never opened, so that reading it can neither
// block nor go on for ever.
BoundedRead read_bounded_file(const std::string& path, std::size_t max_bytes, bool pipes);

// A new numbered name prefix + NNN + suffix for directory (a full path ending in "/", or "" for
// the current one): NNN one above the highest number of such a name there (names with NNN of
// three to nine digits count, matched exactly), from 001, in three digits or more; a number
// whose name is taken all the same (a directory that cannot be listed) is passed over.
std::string next_numbered_name(const std::string& directory, std::string_view prefix, std::string_view suffix);

}  // namespace zavel::platform
