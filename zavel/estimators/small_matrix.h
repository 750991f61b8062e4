// Small dense symmetric matrices (row-major, p x p) for the movement models: inverse and eigen decomposition.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace zavel::estimators {

// A square matrix stored row by row.
struct SquareMatrix {
    std::size_t p = 0;
    std::vector<double> a;  // p * p entries
    double& operator()(std::size_t i, std::size_t j) { return a[i * p + j]; }
    double operator()(std::size_t i, std::size_t j) const { return a[i * p + j]; }
    static SquareMatrix zero(std::size_t p) { return SquareMatrix{p, std::vector<double>(p * p, 0.0)}; }
};

// Inverse of a symmetric positive-definite matrix; nothing when it is not positive definite.
std::optional<SquareMatrix> invert_positive_definite(const SquareMatrix& m);

// Eigenvalues (descending) and unit eigenvectors (column k of vectors belongs to values[k]) of a symmetric matrix.
struct SymmetricEigen {
    std::vector<double> values;
    SquareMatrix vectors;
};
SymmetricEigen symmetric_eigen(const SquareMatrix& m);

}  // namespace zavel::estimators
