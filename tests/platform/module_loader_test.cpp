// Loading a shared module: the places tried, the entry looked up, and a check that passes a module over.
#include "zavel/platform/module_loader.h"

#include <gtest/gtest.h>

#include <string>

namespace zavel::platform {
namespace {

// The C library's maths: found by the loader's search wherever the system keeps it, and never beside the tests.
constexpr const char* system_module = "libm.so.6";

bool accept_all(void*) { return true; }
bool refuse_all(void*) { return false; }

struct LoadCase {
    const char* name;
    const char* entry_name;
    EntryCheck check;
    bool found;
    std::string error;  // empty when found
};

TEST(LoadProgramModule, KeepsAnEntryOnlyWhereItIsFoundAndAccepted) {
    const LoadCase cases[] = {
        {"entry found, no check", "cos", nullptr, true, ""},
        {"entry found and accepted", "cos", accept_all, true, ""},
        {"entry refused", "cos", refuse_all, false, "libm.so.6 is not ours"},
        {"no such entry", "no_such_entry", accept_all, false, "libm.so.6 is not ours"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The module is not beside the program, so the second place (the build's path) is the one that loads.
        const LoadedModule loaded =
            load_program_module(system_module, system_module, c.entry_name, c.check, "is not ours");
        EXPECT_EQ(loaded.entry != nullptr, c.found);
        EXPECT_EQ(loaded.error, c.error);
    }
}

TEST(LoadProgramModule, NamesTheMissingEntryOrTheFailedLoad) {
    EXPECT_EQ(load_program_module(system_module, system_module, "no_such_entry").error,
              "libm.so.6 has no no_such_entry");
    const LoadedModule missing =
        load_program_module("libzavel_no_such_module.so", "/nonexistent/libzavel_no_such_module.so", "entry");
    EXPECT_EQ(missing.entry, nullptr);
    // The first place's reason is kept: the loader's own words, naming the file it looked for.
    EXPECT_NE(missing.error.find("libzavel_no_such_module.so"), std::string::npos);
}

}  // namespace
}  // namespace zavel::platform
