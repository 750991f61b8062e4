// The kernel density estimate's raster, as ctmm lays it: rectangular cells with their probability masses, their
// cumulative mass in order of decreasing mass (ctmm's CDF), ctmm's area correction, its interpolated raster area
// of a level, and the contour of a level drawn by the shared contouring of the node grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zavel/estimators/ud_raster.h"

namespace zavel::estimators {

// Cell (i, j) is centred on (origin_x + i dx, origin_y + j dy); values are stored x-major, index i * ny + j.
struct KdeRaster {
    double origin_x = 0.0;
    double origin_y = 0.0;
    double dx = 0.0;
    double dy = 0.0;
    std::uint32_t nx = 0;
    std::uint32_t ny = 0;
    std::vector<double> pmf;  // each cell's probability mass
    std::vector<double> cdf;  // each cell's cumulative mass: the mass of every cell at least as heavy, itself included
    std::vector<double> sorted_cdf;  // the cumulative masses in increasing order (heaviest cell first)

    std::size_t cell_count() const { return std::size_t{nx} * ny; }
    std::size_t index(std::uint32_t i, std::uint32_t j) const { return std::size_t{i} * ny + j; }
    double cell_area() const { return dx * dy; }
};

// Fills raster.cdf from raster.pmf (ctmm's pmf2cdf): cells sorted by decreasing mass (ties in index order), the
// running sum of their masses.
void fill_cdf(KdeRaster& raster);

// Corrects the distribution's area for an estimate whose covariance is bias times too large (ctmm's
// debias.volume in two dimensions, where the volume factor is bias itself): with the cells sorted as fill_cdf
// sorts them, the cumulative mass over the first k cells becomes the old cumulative mass over k * bias cells
// (linear interpolation; 1 past the last cell), then the masses are made non-increasing in that order and
// summed again. pmf and cdf are overwritten. Masses or a factor that are not finite leave every cumulative mass NaN.
void debias_area(KdeRaster& raster, double bias);

// The area of level p (ctmm's CI.UD, its "better estimate"): with the cumulative masses sorted in increasing
// order, the last position x (1-based) whose mass is below p, plus the linear fraction to the next position,
// times the cell area. 0 when no mass is below p, every cell when all are; NaN when a cumulative mass is not finite.
double raster_area(const KdeRaster& raster, double level);

// The contour of level p around the cells whose cumulative mass is below p, drawn by the shared UD raster's
// marching squares (its hole rule and tie rule) on the cell centres, in metres. Empty when the level reaches the
// raster's border or a cumulative mass is not finite.
UdOutline raster_outline(const KdeRaster& raster, double level);

}  // namespace zavel::estimators
