// Contour file names and contents, and the run's outputs put in place together when complete.
#include "wendak16/contour/contour_files.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "wendak16/contour/number_forms.h"

namespace wendak16::contour {

namespace {

constexpr std::string_view line_end = "\r\n";

// Creates a new, empty temporary file beside target (target's name, ".tmp", the process id and a
// count), open for writing with the permissions a new file gets; its descriptor, or -1 when it
// cannot be created or target is a directory (which no file can be renamed over).
int create_beside(const std::string& target, std::string& temporary) {
    static unsigned count = 0;
    std::error_code error;
    if (std::filesystem::is_directory(target, error)) {
        return -1;
    }
    // Only a name already taken, say by a file left from an earlier process with the same id,
    // leads to another attempt; other errors end at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++count);
        const int descriptor =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    return -1;
}

// Writes all of text and closes the descriptor; false when any of it failed (a full disk).
bool write_and_close(int descriptor, std::string_view text) {
    bool ok = descriptor >= 0;
    while (ok && !text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // write may take only part of the text, so the rest is tried again; a result of 0 counts
        // as failure, which keeps the loop from spinning.
        ok = written > 0;
        if (ok) {
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    // The descriptor is closed even after a failed write, and close is checked because some file
    // systems report a write error only then.
    if (descriptor >= 0 && ::close(descriptor) != 0) {
        ok = false;
    }
    return ok;
}

}  // namespace

// The order matters: one form feed at the very end goes first, then the blanks before it, so "a
// \f" becomes "a", while in "a\f " only the blank goes.
std::string trim_trailing(std::string_view text) {
    if (!text.empty() && text.back() == '\f') {
        text.remove_suffix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// The added 0.001 keeps truncation from losing a hundredth: 0.29f is slightly below 0.29 and alone
// would give 28, but with it 29.1 truncates to 29. Blanks in the first two places become zeros,
// hence 029.
std::string level_code(float level) {
    // 0.001 is a single-precision literal.
    const long double scaled = (static_cast<long double>(level) + 0.001f) * 100.0L;
    std::string code = integer_form(static_cast<std::int64_t>(std::trunc(scaled)), 3);
    for (std::size_t k = 0; k < 2; ++k) {
        if (code[k] == ' ') {
            code[k] = '0';
        }
    }
    return code;
}

// Cuts at the first dot after the last slash, so dots in directory names do not count:
// "run.v2/fixes.a.dat" gives "run.v2/fixes". Without a dot, substr gets npos and the whole name
// stays.
std::string contour_stem(std::string_view input_name) {
    const std::size_t slash = input_name.find_last_of('/');
    const std::size_t component = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = input_name.find('.', component);
    return std::string(input_name.substr(0, dot));
}

std::string contour_file_name(std::string_view input_name, float level) {
    return contour_stem(input_name) + "." + level_code(level);
}

std::string contour_file_text(std::string_view input_name, float schoener_ratio, float level,
                              int fix_count, const BatchPolygonSet& polygons) {
    std::string text;
    text.reserve(static_cast<std::size_t>(64 + 34 * polygons.point_count + 26 * polygons.polygon_count));
    // Appended piece by piece: each line is one blank and its fields.
    auto field = [&text](const std::string& piece, char after) {
        text += piece;
        text += after;
    };
    text += ' ';
    text += input_name;
    text += line_end;
    text += ' ';
    field(batch_fixed(level, 5, 2), ',');
    field(batch_fixed(schoener_ratio, 10, 6), ',');
    field(integer_form(fix_count, 6), ',');
    field(integer_form(polygons.polygon_count, 6), ',');
    text += batch_fixed(polygons.area, 20, 6);
    text += line_end;
    for (int m = 1; m <= polygons.polygon_count; ++m) {
        text += ' ';
        field(integer_form(polygons.first_point[m], 11), ',');
        text += integer_form(polygons.last_point[m], 12);
        text += line_end;
    }
    for (int m = 1; m <= polygons.polygon_count; ++m) {
        for (int i = polygons.first_point[m]; i <= polygons.last_point[m]; ++i) {
            text += ' ';
            field(free_form_real(polygons.point_x[i], 15), ',');
            text += free_form_real(polygons.point_y[i], 16);
            text += line_end;
        }
    }
    text += " done";
    text += line_end;
    return text;
}

FileList::~FileList() { discard(); }

// The list's temporary file is opened now, but its text stays in memory until commit; anything
// held from an earlier use is discarded first.
bool FileList::create(const std::string& path) {
    discard();
    path_ = path;
    text_.clear();
    descriptor_ = create_beside(path, temporary_);
    return descriptor_ >= 0;
}

void FileList::add(std::string_view name) {
    text_ += ' ';
    text_ += trim_trailing(name);
    text_ += line_end;
}

// From here the list owns the temporary file: commit renames it to target, and discard deletes it.
void FileList::hold(std::string temporary, std::string target) {
    held_.push_back(Held{std::move(temporary), std::move(target)});
}

FileList::CommitStatus FileList::commit(std::string& failed_name) {
    const int descriptor = descriptor_;
    // Cleared first because write_and_close closes the descriptor whatever happens; discard would
    // otherwise close it a second time.
    descriptor_ = -1;
    if (!write_and_close(descriptor, text_)) {
        failed_name = path_;
        discard();
        return CommitStatus::cannot_write_list;
    }
    // Every file is complete now; only the renames remain, which replace each target at once.
    for (std::size_t k = 0; k < held_.size(); ++k) {
        if (std::rename(held_[k].temporary.c_str(), held_[k].target.c_str()) != 0) {
            failed_name = held_[k].target;
            // The first k files are already renamed and their temporaries gone, so only the rest
            // are left for discard. If entry 2 of 5 fails, 0 and 1 stay in place and the
            // temporaries of 2, 3 and 4 are removed.
            held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(k));
            // An earlier list may no longer match once a file has been replaced, so it goes; with
            // k = 0 nothing has changed and it stays.
            if (k > 0) {
                std::remove(path_.c_str());
            }
            discard();
            return CommitStatus::cannot_write_file;
        }
    }
    const bool any_renamed = !held_.empty();
    held_.clear();
    // The list is renamed last, so a new list appears only when all the files held with it are in
    // place.
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        failed_name = path_;
        if (any_renamed) {
            std::remove(path_.c_str());
        }
        discard();
        return CommitStatus::cannot_write_list;
    }
    temporary_.clear();
    return CommitStatus::committed;
}

// Resets each member as it releases it, so a second call, such as the destructor's after a failed
// commit, finds nothing to do.
void FileList::discard() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.empty()) {
        std::remove(temporary_.c_str());
        temporary_.clear();
    }
    for (const Held& held : held_) {
        std::remove(held.temporary.c_str());
    }
    held_.clear();
}

WriteStatus write_contour_file(std::string_view input_name, float schoener_ratio, float level,
                               int fix_count, const BatchPolygonSet& polygons, FileList& list,
                               std::string& file_name) {
    // Set before anything can fail, so the caller has the name on failure too.
    file_name = contour_file_name(input_name, level);
    const std::string text = contour_file_text(input_name, schoener_ratio, level, fix_count, polygons);
    std::string temporary;
    const int descriptor = create_beside(file_name, temporary);
    if (descriptor < 0) {
        return WriteStatus::cannot_write_file;
    }
    if (!write_and_close(descriptor, text)) {
        std::remove(temporary.c_str());  // a partial file must not stay behind
        return WriteStatus::cannot_write_file;
    }
    list.hold(std::move(temporary), file_name);
    list.add(file_name);
    return WriteStatus::written;
}

}  // namespace wendak16::contour
