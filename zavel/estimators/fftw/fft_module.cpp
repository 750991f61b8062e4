// Real transforms through FFTW, the FFT module; FFTW's planner is not thread-safe, so plans are made and freed
// under one lock.
#include "zavel/estimators/fft_module.h"

#include <fftw3.h>

#include <algorithm>
#include <cassert>
#include <mutex>

namespace zavel::estimators::detail {
namespace {

// Runs double-precision real transforms forward and back, each call with its own buffers and plan,
// and hands both out through one constant table. The mutex is the only mutable state that calls
// share.
std::mutex planner_mutex;

std::vector<std::complex<double>> real_fft(std::span<const double> x, std::size_t n) {
    assert(n >= x.size() && n > 0);
    std::vector<double> in(n, 0.0);
    std::copy(x.begin(), x.end(), in.begin());
    std::vector<std::complex<double>> out(n / 2 + 1);
    fftw_plan plan;
    {
        const std::lock_guard<std::mutex> lock(planner_mutex);
        // FFTW_ESTIMATE plans without touching the arrays; a measuring flag would overwrite the
        // samples already copied into in.
        plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in.data(), reinterpret_cast<fftw_complex*>(out.data()),
                                    FFTW_ESTIMATE);
    }
    // Executing needs no lock, so transforms on different threads overlap.
    fftw_execute(plan);
    {
        const std::lock_guard<std::mutex> lock(planner_mutex);
        fftw_destroy_plan(plan);
    }
    return out;
}

std::vector<double> inverse_real_fft(std::span<const std::complex<double>> spectrum, std::size_t n) {
    // The size alone cannot give n: 5 coefficients fit both n = 8 and n = 9.
    assert(spectrum.size() == n / 2 + 1);
    // The complex-to-real transform overwrites its input.
    std::vector<std::complex<double>> in(spectrum.begin(), spectrum.end());
    std::vector<double> out(n);
    fftw_plan plan;
    {
        const std::lock_guard<std::mutex> lock(planner_mutex);
        plan = fftw_plan_dft_c2r_1d(static_cast<int>(n), reinterpret_cast<fftw_complex*>(in.data()), out.data(),
                                    FFTW_ESTIMATE);
    }
    fftw_execute(plan);
    {
        const std::lock_guard<std::mutex> lock(planner_mutex);
        fftw_destroy_plan(plan);
    }
    // FFTW leaves out the 1 / n: four ones transform to X_0 = 4 and come back as fours, which 1 /
    // 4 restores.
    const double scale = 1.0 / static_cast<double>(n);
    for (double& v : out) v *= scale;
    return out;
}

constexpr FftFunctions functions{fft_module_version, real_fft, inverse_real_fft};

}  // namespace
}  // namespace zavel::estimators::detail

// C linkage keeps the name unmangled, so it matches fft_module_entry.
extern "C" __attribute__((visibility("default"))) const zavel::estimators::detail::FftFunctions* zavel_fft_functions() {
    return &zavel::estimators::detail::functions;
}
