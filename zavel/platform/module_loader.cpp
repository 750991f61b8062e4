// Loading the program's shared modules with dlopen.
#include "zavel/platform/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>

namespace zavel::platform {
namespace {

// The directory of the running program, with its last slash; empty when unknown.
std::string program_directory() {
    std::array<char, 4096> buffer{};
    // readlink adds no terminating null, so the path is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    const std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    // The slash stays so that a file name can be appended directly: /opt/bin/prog gives /opt/bin/.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

LoadedModule load_program_module(const char* file_name, const char* build_path, const char* entry_name) {
    // With a null check any entry found is accepted, so the refusal text appears only when the
    // symbol is missing.
    return load_program_module(file_name, build_path, entry_name, nullptr, std::string("has no ") + entry_name);
}

LoadedModule load_program_module(const char* file_name, const char* build_path, const char* entry_name,
                                 EntryCheck check, const std::string& refusal) {
    LoadedModule module;
    const std::string candidates[] = {program_directory() + file_name, build_path};
    for (const std::string& candidate : candidates) {
        // RTLD_NOW makes an unresolved function fail here, where the next place can still be
        // tried, rather than at a later call.
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = dlerror();
            // A load failure never replaces an earlier error, so when neither place loads the
            // first one's reason is reported.
            if (module.error.empty()) module.error = reason != nullptr ? reason : candidate;
            continue;
        }
        void* entry = dlsym(handle, entry_name);
        if (entry != nullptr && (check == nullptr || check(entry))) {
            module.entry = entry;
            // The first place may have left an error; success returns an entry with an empty
            // error.
            module.error.clear();
            return module;
        }
        module.error = candidate + " " + refusal;
    }
    return module;
}

}  // namespace zavel::platform
