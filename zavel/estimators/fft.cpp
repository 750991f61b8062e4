// The door to the FFT module: FFTW is loaded with the first transform of a run.
#include "zavel/estimators/fft.h"

#include <string>

#include "zavel/estimators/fft_module.h"
#include "zavel/platform/module_loader.h"
#include "zavel/platform/presenter.h"

namespace zavel::estimators {
namespace {

// The module's table; a program whose module is missing cannot transform and ends with the reason.
const detail::FftFunctions& fft_functions() {
    static const detail::FftFunctions* const functions = [] {
        const platform::LoadedModule loaded =
            platform::load_program_module("libzavel_fft.so", ZAVEL_FFT_MODULE_PATH, fft_module_entry);
        const auto* table = platform::entry_table<detail::FftFunctions>(loaded.entry, detail::fft_module_version);
        if (table == nullptr)
            platform::exit_with_error("zavel: the FFT support cannot be loaded: " +
                                          (loaded.error.empty() ? std::string("libzavel_fft.so is not this program's")
                                                                : loaded.error),
                                      1);
        return table;
    }();
    return *functions;
}

}  // namespace

std::vector<std::complex<double>> real_fft(std::span<const double> x, std::size_t n) {
    return fft_functions().real_fft(x, n);
}

std::vector<double> inverse_real_fft(std::span<const std::complex<double>> spectrum, std::size_t n) {
    return fft_functions().inverse_real_fft(spectrum, n);
}

}  // namespace zavel::estimators
