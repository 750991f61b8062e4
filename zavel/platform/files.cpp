// File services over std::filesystem: DOS-style names, case-insensitive lookups, the directory search.
#include "zavel/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "zavel/platform/cp437.h"
#include "zavel/platform/temporaries.h"

namespace zavel::platform {

namespace fs = std::filesystem;

namespace {

// A name as characters for matching: UTF-8 decoded, each byte that is not UTF-8 kept as a value
// of its own beyond Unicode (so it matches only itself), letters folded to upper case: ASCII and
// the Latin-1 letters (é and É, ñ and Ñ, ü and Ü ...), the accented letters of the PC set.
std::u32string folded_characters(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 1;
        const std::optional<char32_t> decoded = decode_utf8(text, at, length);
        char32_t c = decoded ? *decoded : 0x110000u + static_cast<unsigned char>(text[at]);
        at += length;
        if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
            c -= 0x20;
        } else if (c == 0xFF) {
            c = 0x178;
        }
        out += c;
    }
    return out;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a == b) return true;
    return folded_characters(a) == folded_characters(b);
}

// One part (name or extension) against its pattern, both folded: a glob with "*" and "?", where
// the pattern characters left over at the end of the name must all be wildcards ("?" at the end
// of a part matches the blank padding of a DOS name, that is nothing).
bool match_part(std::u32string_view pattern, std::u32string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::u32string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star != std::u32string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == U'*' || pattern[p] == U'?')) ++p;
    return p == pattern.size();
}

// Splits a bare name at its last "." into name and extension, the "." dropped.
std::pair<std::u32string_view, std::u32string_view> name_and_extension(std::u32string_view name) {
    const std::size_t dot = name.rfind(U'.');
    if (dot == std::u32string_view::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool entry_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The real name of the entry called name (in any case) in directory dir: the exact name when
// it exists, else the lowest in byte order of the names that match it ignoring case.
std::optional<std::string> find_child(const std::string& dir, std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (entry_exists(fs::path(dir) / std::string(name))) return std::string(name);
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    std::optional<std::string> best;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::string candidate = it->path().filename().string();
        if (same_ignoring_case(candidate, name) && (!best || candidate < *best)) best = std::move(candidate);
    }
    return best;
}

// The components of a "/" path, "." dropped and ".." resolved (never above the root).
std::vector<std::string> normal_components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        const std::string_view part = path.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        pos = next + 1;
    }
    return parts;
}

std::string join_components(const std::vector<std::string>& parts, bool trailing) {
    std::string out(1, path_separator);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += path_separator;
        out += parts[i];
    }
    if (trailing && !parts.empty()) out += path_separator;
    return out;
}

}  // namespace

std::string current_directory() {
    std::error_code ec;
    const fs::path dir = fs::current_path(ec);
    if (ec || dir.empty()) return std::string(1, path_separator);
    // Appending an empty name adds the trailing separator (none is doubled at the root).
    return (dir / "").string();
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_wildcards(std::string_view text) { return text.find_first_of("?*") != std::string_view::npos; }

bool wildcard_match(std::string_view pattern, std::string_view name) {
    const std::u32string folded_pattern = folded_characters(pattern);
    const std::u32string folded_name = folded_characters(name);
    const auto [pattern_name, pattern_ext] = name_and_extension(folded_pattern);
    const auto [file_name, file_ext] = name_and_extension(folded_name);
    return match_part(pattern_name, file_name) && match_part(pattern_ext, file_ext);
}

PathParts split_path(std::string_view path) {
    PathParts parts;
    std::size_t name_start = 0;
    for (std::size_t i = path.size(); i > 0; --i) {
        if (is_separator(path[i - 1])) {
            name_start = i;
            break;
        }
    }
    // A drive without a separator ("C:NAME") belongs to the directory.
    if (name_start == 0 && path.size() >= 2 && path[1] == ':') name_start = 2;
    parts.directory = std::string(path.substr(0, name_start));
    const std::string_view rest = path.substr(name_start);
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) {
        parts.name = std::string(rest);
    } else {
        parts.name = std::string(rest.substr(0, dot));
        parts.extension = std::string(rest.substr(dot));
    }
    return parts;
}

std::string expand_path(std::string_view path, std::string_view base_directory) {
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', path_separator);
    if (text.size() >= 2 && text[1] == ':' && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
        text.erase(0, 2);
    }
    if (text.empty() || text.front() != path_separator) {
        std::string base(base_directory);
        std::replace(base.begin(), base.end(), '\\', path_separator);
        if (base.empty() || base.back() != path_separator) base += path_separator;
        text = base + text;
    }
    const bool trailing = text.back() == path_separator;
    std::vector<std::string> parts = normal_components(text);

    std::string dir(1, path_separator);
    for (std::string& part : parts) {
        if (has_wildcards(part)) break;
        const std::optional<std::string> real = find_child(dir, part);
        if (!real) break;
        part = *real;
        dir += part;
        dir += path_separator;
    }
    return join_components(parts, trailing);
}

std::optional<std::string> real_path(std::string_view path) {
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', path_separator);
    std::vector<std::string> parts = normal_components(text);
    std::string dir(1, path_separator);
    for (std::string& part : parts) {
        const std::optional<std::string> real = find_child(dir, part);
        if (!real) return std::nullopt;
        part = *real;
        dir += part;
        dir += path_separator;
    }
    return join_components(parts, false);
}

EntryKind entry_kind(std::string_view path) {
    const std::optional<std::string> real = real_path(path);
    if (!real) return EntryKind::Missing;
    std::error_code ec;
    const fs::file_status status = fs::status(*real, ec);
    if (fs::is_directory(status)) return EntryKind::Directory;
    if (fs::is_regular_file(status)) return EntryKind::File;
    if (!fs::exists(status)) return EntryKind::Missing;  // a dangling symbolic link
    return EntryKind::Other;
}

DirectorySearch search_files(std::string_view template_path, std::size_t max_names) {
    DirectorySearch result;
    std::size_t cut = 0;
    for (std::size_t i = template_path.size(); i > 0; --i) {
        if (is_separator(template_path[i - 1])) {
            cut = i;
            break;
        }
    }
    const std::string_view pattern = template_path.substr(cut);
    const std::string dir_text(template_path.substr(0, cut));

    const std::optional<std::string> dir = real_path(dir_text.empty() ? current_directory() : dir_text);
    std::error_code ec;
    if (!dir || !fs::is_directory(fs::status(*dir, ec))) {
        result.code = search_no_directory;
        return result;
    }
    fs::directory_iterator it(*dir, ec);
    if (ec) {
        result.code = ec == std::errc::permission_denied ? search_access_denied : search_no_directory;
        return result;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        if (!wildcard_match(pattern, name)) continue;
        std::error_code status_ec;
        if (!fs::is_regular_file(fs::status(it->path(), status_ec))) continue;
        result.names.push_back(std::move(name));
    }
    std::sort(result.names.begin(), result.names.end());
    if (result.names.size() > max_names) {
        result.names.resize(max_names);
        result.more = true;
    }
    result.code = result.names.empty() ? search_no_match : search_found;
    return result;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Flushes a directory's entries, so that a rename in it is on the disk. File systems that cannot
// sync a directory are not an error: the file's own data is already there.
void sync_directory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The file that replacing path writes: the file a symbolic link names, also one not there yet
// (the link stays a link), as opening the link for writing would.
fs::path replacement_target(const std::string& path) {
    // As many links as the system follows in one path.
    constexpr int max_links = 40;
    fs::path target(path);
    std::error_code ec;
    for (int depth = 0; depth < max_links && fs::is_symlink(fs::symlink_status(target, ec)); ++depth) {
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

fs::path directory_of(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

}  // namespace

bool can_replace_file(const std::string& path, LinkRule links) {
    if (path.empty()) return false;
    const fs::path target = links == LinkRule::Follow ? replacement_target(path) : fs::path(path);
    const fs::path dir = directory_of(target);
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return false;
    if (links == LinkRule::Replace && ::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return true;
    if (::stat(target.c_str(), &info) != 0) return errno == ENOENT;
    return S_ISREG(info.st_mode) && ::access(target.c_str(), W_OK) == 0;
}

bool replace_file(const std::string& path, std::span<const std::uint8_t> bytes, LinkRule links) {
    if (!can_replace_file(path, links)) return false;
    const fs::path target = links == LinkRule::Follow ? replacement_target(path) : fs::path(path);
    const fs::path dir = directory_of(target);
    const std::string name = target.filename().string();
    remove_stale_temporaries(dir.string(), temporary_name_start(name));
    // Hidden, so that the file list never shows it while it is being written.
    const NewTemporary made = create_temporary(dir.string(), own_temporary_name_start(name));
    if (made.fd < 0) return false;
    const int fd = made.fd;
    const std::string& temp = made.path;
    bool ok = write_all(fd, bytes);
    // A replaced file keeps its permission bits; a new one gets the usual ones (the temporary is made
    // the file readable by its owner only). A link being replaced passes on nothing.
    struct stat old {};
    mode_t mode = 0;
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (ok && ::fchmod(fd, mode) != 0) ok = false;
    // The new contents must be on the disk before the name moves to them.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    forget_temporary(made.ticket);
    if (!ok) return false;
    sync_directory(dir);
    return true;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    std::error_code ec_a;
    std::error_code ec_b;
    const fs::path normal_a = fs::weakly_canonical(fs::absolute(a, ec_a), ec_a);
    const fs::path normal_b = fs::weakly_canonical(fs::absolute(b, ec_b), ec_b);
    if (ec_a || ec_b) return fs::absolute(a).lexically_normal() == fs::absolute(b).lexically_normal();
    return normal_a == normal_b;
}

namespace {

// How reading a descriptor to its end went.
enum class ReadToEnd : std::uint8_t { read, failed, too_large };

// Appends what fd holds from here to its end to bytes, in blocks, reads interrupted by a signal tried again; more
// than max_bytes in bytes is too_large. fd stays open.
ReadToEnd read_to_end(int fd, std::size_t max_bytes, std::vector<std::uint8_t>& bytes) {
    std::uint8_t block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadToEnd::failed;
        if (n == 0) return ReadToEnd::read;
        if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) return ReadToEnd::too_large;
        bytes.insert(bytes.end(), block, block + n);
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_whole_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    const ReadToEnd read = read_to_end(fd, std::numeric_limits<std::size_t>::max(), bytes);
    ::close(fd);
    if (read != ReadToEnd::read) return std::nullopt;
    return bytes;
}

BoundedRead read_bounded_file(const std::string& path, std::size_t max_bytes, bool pipes) {
    BoundedRead result;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        result.status =
            errno == ENOENT || errno == ENOTDIR ? BoundedReadStatus::Missing : BoundedReadStatus::CannotRead;
        return result;
    }
    const bool pipe = S_ISFIFO(info.st_mode);
    if (!S_ISREG(info.st_mode) && !(pipes && pipe)) {
        result.status = BoundedReadStatus::NotAFile;
        return result;
    }
    if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
        result.status = BoundedReadStatus::TooLarge;
        return result;
    }
    // A regular file is opened without waiting, in case a pipe took its name since; a pipe waits for its writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (pipe ? 0 : O_NONBLOCK));
    if (fd < 0) return result;
    if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || (pipes && S_ISFIFO(info.st_mode)))) {
        ::close(fd);
        result.status = BoundedReadStatus::NotAFile;
        return result;
    }
    const ReadToEnd read = read_to_end(fd, max_bytes, result.bytes);
    ::close(fd);
    if (read != ReadToEnd::read) result.bytes.clear();
    if (read == ReadToEnd::too_large) result.status = BoundedReadStatus::TooLarge;
    if (read == ReadToEnd::read) result.status = BoundedReadStatus::Read;
    return result;
}

std::string next_numbered_name(const std::string& directory, std::string_view prefix, std::string_view suffix) {
    // More digits than this are not a number this program wrote (and would not fit).
    constexpr std::size_t max_digits = 9;
    unsigned highest = 0;
    std::error_code ec;
    fs::directory_iterator it(directory.empty() ? fs::path(".") : fs::path(directory), ec);
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
            continue;
        const std::string_view digits =
            std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (digits.size() < 3 || digits.size() > max_digits) continue;
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        unsigned value = 0;
        for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
        highest = std::max(highest, value);
    }
    const auto name_of = [&](unsigned number) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03u", number);
        return std::string(prefix) + digits + std::string(suffix);
    };
    unsigned number = highest + 1;
    std::error_code exists_ec;
    while (fs::exists(fs::symlink_status(fs::path(directory.empty() ? "." : directory) / name_of(number), exists_ec)))
        ++number;
    return name_of(number);
}

}  // namespace zavel::platform
