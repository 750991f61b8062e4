// Small symmetric matrices through Eigen: the only file that includes it.
#include "zavel/estimators/small_matrix.h"

#include <Eigen/Dense>

namespace zavel::estimators {
namespace {

// Each public function here copies its SquareMatrix into an Eigen matrix, lets Eigen do the
// algebra and copies the result back, so no Eigen type reaches a caller. Both factorisations read
// only the lower triangle, so symmetry of the input is a precondition that is not checked.
Eigen::MatrixXd to_eigen(const SquareMatrix& m) {
    const auto p = static_cast<Eigen::Index>(m.p);
    Eigen::MatrixXd e(p, p);
    for (Eigen::Index i = 0; i < p; ++i)
        for (Eigen::Index j = 0; j < p; ++j) e(i, j) = m(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
    return e;
}

SquareMatrix from_eigen(const Eigen::MatrixXd& e) {
    SquareMatrix m = SquareMatrix::zero(static_cast<std::size_t>(e.rows()));
    for (Eigen::Index i = 0; i < e.rows(); ++i)
        for (Eigen::Index j = 0; j < e.cols(); ++j)
            m(static_cast<std::size_t>(i), static_cast<std::size_t>(j)) = e(i, j);
    return m;
}

}  // namespace

std::optional<SquareMatrix> invert_positive_definite(const SquareMatrix& m) {
    if (m.p == 0) return SquareMatrix{};
    const Eigen::MatrixXd e = to_eigen(m);
    // Scaled to unit diagonal first, as a correlation matrix inverts with far less rounding.
    const Eigen::VectorXd d = e.diagonal().cwiseAbs().cwiseSqrt();
    // A zero or NaN diagonal entry fails this test before it can be divided by; a negative one
    // passes through its absolute value, becomes -1 in c and is refused by the Cholesky
    // factorisation.
    for (Eigen::Index i = 0; i < d.size(); ++i)
        if (!(d(i) > 0.0)) return std::nullopt;
    // With diagonal 1e6 and 4e-4 and 10 off it, d is 1000 and 0.02, so c has ones on its diagonal
    // and 10 / 20 = 0.5 off it.
    const Eigen::MatrixXd c = d.cwiseInverse().asDiagonal() * e * d.cwiseInverse().asDiagonal();
    const Eigen::LLT<Eigen::MatrixXd> llt(c);
    if (llt.info() != Eigen::Success) return std::nullopt;
    Eigen::MatrixXd inv = llt.solve(Eigen::MatrixXd::Identity(c.rows(), c.cols()));
    // As m = D c D, its inverse is the inverse of c scaled by 1 / d on both sides again.
    inv = d.cwiseInverse().asDiagonal() * inv * d.cwiseInverse().asDiagonal();
    inv = (inv + inv.transpose()) / 2.0;
    return from_eigen(inv);
}

SymmetricEigen symmetric_eigen(const SquareMatrix& m) {
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(to_eigen(m));
    const Eigen::Index p = static_cast<Eigen::Index>(m.p);
    SymmetricEigen out;
    out.vectors = SquareMatrix::zero(m.p);
    // Eigen orders ascending; the reference orders descending.
    for (Eigen::Index k = 0; k < p; ++k) {
        const Eigen::Index src = p - 1 - k;
        out.values.push_back(solver.eigenvalues()(src));
        for (Eigen::Index i = 0; i < p; ++i)
            out.vectors(static_cast<std::size_t>(i), static_cast<std::size_t>(k)) = solver.eigenvectors()(i, src);
    }
    return out;
}

}  // namespace zavel::estimators
