// Helpers of the GIS tests: scratch directories, files, PROJ's own projections and tmpfs mounts.
#pragma once

#include <proj.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zavel::gis::testing_support {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDirectory {
public:
    ScratchDirectory() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("zavel-gis-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchDirectory() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(std::string_view name) const { return path_ / name; }

private:
    fs::path path_;
};

inline void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a directory.
inline std::set<std::string> names_in(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

// A point transformed by PROJ alone, from one CRS to another ("EPSG:4326" to "EPSG:32736"), longitude or
// easting first.
struct ProjPoint {
    double x = 0.0;
    double y = 0.0;
};

inline ProjPoint proj_transform(const char* from, const char* to, double x, double y) {
    PJ_CONTEXT* context = proj_context_create();
    PJ* raw = proj_create_crs_to_crs(context, from, to, nullptr);
    PJ* operation = raw != nullptr ? proj_normalize_for_visualization(context, raw) : nullptr;
    ProjPoint result{HUGE_VAL, HUGE_VAL};
    if (operation != nullptr) {
        const PJ_COORD out = proj_trans(operation, PJ_FWD, proj_coord(x, y, 0.0, 0.0));
        result = {out.xy.x, out.xy.y};
    }
    proj_destroy(operation);
    proj_destroy(raw);
    proj_context_destroy(context);
    return result;
}

// A tmpfs of the given size mounted on a fresh directory while alive; mounted() is false where the test may
// not mount one (not root, or no permission in this container).
class TmpfsMount {
public:
    explicit TmpfsMount(std::string_view size) {
        const std::string options = "size=" + std::string(size);
        mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TmpfsMount() {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    const fs::path& path() const { return dir_.path(); }
    // Makes the file system read-only (as root, file permissions alone would not stop a write).
    bool make_read_only() {
        return ::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    ScratchDirectory dir_;
    bool mounted_ = false;
};

}  // namespace zavel::gis::testing_support
