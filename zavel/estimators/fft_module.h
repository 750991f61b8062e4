// The FFT module's table: FFTW is loaded with the first transform a run makes (a variogram, an AKDE), so that a
// run that makes none never loads it. For fft.cpp and the module only.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace zavel::estimators::detail {

// Raised when the table's layout changes, so that a module of another build is refused.
inline constexpr int fft_module_version = 1;

struct FftFunctions {
    int version = fft_module_version;
    // real_fft and inverse_real_fft of fft.h.
    std::vector<std::complex<double>> (*real_fft)(std::span<const double> x, std::size_t n);
    std::vector<double> (*inverse_real_fft)(std::span<const std::complex<double>> spectrum, std::size_t n);
};

}  // namespace zavel::estimators::detail

// The module's one exported symbol.
inline constexpr const char* fft_module_entry = "zavel_fft_functions";
extern "C" const zavel::estimators::detail::FftFunctions* zavel_fft_functions();
