// Shared modules of the program, loaded when a run first needs what they hold: the display presenters, the
// figures' drawing, the PNG encoder, the FFT. Each door asks for its module's entry once and keeps the answer.
#pragma once

#include <string>

namespace zavel::platform {

// What loading a module gave: its entry (the exported function of that name), or why there is none.
struct LoadedModule {
    void* entry = nullptr;
    std::string error;
};

// Loads file_name from the running program's directory (where an installed module lies), else build_path
// (where the build put it), and looks up entry_name in it. A module is never unloaded.
LoadedModule load_program_module(const char* file_name, const char* build_path, const char* entry_name);

// Whether an entry found is the one the caller needs (its table's version, say).
using EntryCheck = bool (*)(void* entry);

// As above, but an entry is kept only when check accepts it: a place whose module has no entry, or one that
// check refuses, gives the error "<place> <refusal>" and the next place is tried.
LoadedModule load_program_module(const char* file_name, const char* build_path, const char* entry_name,
                                 EntryCheck check, const std::string& refusal);

// The table a module's entry gives (the entry a function returning const Table*, the table's version its member
// version), when that is version; null for no entry, no table or a table of another version.
template <typename Table>
const Table* entry_table(void* entry, int version) {
    if (entry == nullptr) return nullptr;
    const Table* table = reinterpret_cast<const Table* (*)()>(entry)();
    return table != nullptr && table->version == version ? table : nullptr;
}

}  // namespace zavel::platform
