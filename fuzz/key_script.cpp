// Fuzz target: parsing a headless key script and serving it through the headless presenter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zavel/platform/presenters/headless.h"

using zavel::platform::presenters::HeadlessPresenter;
using zavel::platform::presenters::ScriptParse;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ScriptParse parse = zavel::platform::presenters::parse_script(text);
    // Every token takes at least one character of the script.
    if (parse.tokens.size() > size) std::abort();
    if (parse.error) return 0;
    HeadlessPresenter presenter(std::move(parse.tokens), std::nullopt);
    // Idles can ask for a billion tests: serve a bounded number of steps.
    for (int step = 0; step < 20000; ++step) {
        if (step % 3 == 0) {
            presenter.delay(1);
        } else if (!presenter.key_waiting() && step % 3 == 1) {
            continue;
        } else if (!presenter.next_key()) {
            break;
        }
    }
    return 0;
}
