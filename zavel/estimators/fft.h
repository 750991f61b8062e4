// Real discrete Fourier transforms (the only module that includes FFTW).
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace zavel::estimators {

// The transform of x padded with zeros to length n (n >= x.size()): the n / 2 + 1 coefficients
// X_k = sum_t x_t exp(-2 pi i k t / n).
std::vector<std::complex<double>> real_fft(std::span<const double> x, std::size_t n);

// The real sequence of length n whose transform is the Hermitian spectrum given by its n / 2 + 1 coefficients,
// divided by n (so that it undoes real_fft).
std::vector<double> inverse_real_fft(std::span<const std::complex<double>> spectrum, std::size_t n);

}  // namespace zavel::estimators
