// Test helper: a directory on a tiny tmpfs that can be filled up or made read-only, for the
// outputs that must survive a full or unwritable disk.
#pragma once

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zavel::platform::testing {

// A tmpfs of a few pages mounted over a directory (a new one, or one given), where the process
// may mount (root, or CAP_SYS_ADMIN). Where it may not, mounted() is false and fill() stands in
// for a full disk with a file size limit of 0 on this process: every write to a regular file
// then fails (EFBIG instead of ENOSPC). Unmounted, and a new directory removed, at the end.
class TinyFileSystem {
public:
    // A new directory under the temporary directory.
    explicit TinyFileSystem(const char* size = "64k") {
        std::string pattern = (std::filesystem::temp_directory_path() / "zavel-tiny-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = std::filesystem::canonical(pattern);
        owns_dir_ = true;
        mount_on(size);
    }
    // Over an existing directory (what it holds is hidden while the tmpfs is there).
    TinyFileSystem(const std::filesystem::path& dir, const char* size) : dir_(dir) { mount_on(size); }
    ~TinyFileSystem() {
        unfill();
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
        std::error_code ec;
        if (owns_dir_) std::filesystem::remove_all(dir_, ec);
    }
    TinyFileSystem(const TinyFileSystem&) = delete;
    TinyFileSystem& operator=(const TinyFileSystem&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    bool mounted() const { return mounted_; }

    // Leaves no room for one more byte: a filler file takes every free page of the tmpfs, or the
    // file size limit drops to 0.
    void fill() {
        if (!mounted_) {
            if (!limited_) {
                std::signal(SIGXFSZ, SIG_IGN);
                ::getrlimit(RLIMIT_FSIZE, &kept_limit_);
                rlimit none = kept_limit_;
                none.rlim_cur = 0;
                limited_ = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
            }
            return;
        }
        std::ofstream filler(dir_ / filler_name, std::ios::binary | std::ios::app);
        const std::string block(512, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
        // The last partial block: byte by byte until the file system refuses.
        std::ofstream tail(dir_ / filler_name, std::ios::binary | std::ios::app);
        while (tail.put('f') && tail.flush()) {
        }
    }
    // Gives the room back.
    void unfill() {
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &kept_limit_);
            limited_ = false;
        }
        std::error_code ec;
        std::filesystem::remove(dir_ / filler_name, ec);
    }
    // Remounts the tmpfs read-only, its files kept; false when it is not mounted or cannot be.
    bool make_read_only() {
        if (!mounted_) return false;
        return ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // The names in the directory, hidden ones too (the filler left out), in byte order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name != filler_name) out.push_back(name);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The bytes of a file in the directory.
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Writes a file in the directory; false when it could not be written whole.
    bool write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        return static_cast<bool>(out);
    }

private:
    static constexpr const char* filler_name = ".filler";

    void mount_on(const char* size) {
        const std::string options = std::string("size=") + size + ",mode=0755";
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }

    std::filesystem::path dir_;
    bool owns_dir_ = false;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit kept_limit_{};
};

}  // namespace zavel::platform::testing
