// The rows of the Gaussian range and of the kernel density estimate with its Gaussian reference (ctmm's rules):
// per level one row with the area and its interval, the outlines on request, and their parameters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zavel/analyse/estimates.h"
#include "zavel/estimators/fixed_kernel.h"
#include "zavel/estimators/gaussian_range.h"
#include "zavel/estimators/kde.h"
#include "zavel/estimators/ud_raster.h"

namespace zavel::analyse {

// What is asked for, the same for every data set of a run.
struct RangePlan {
    bool gaussian = false;       // --gaussian
    bool kde = false;            // --kde
    std::vector<double> levels;  // --ud-levels as fractions, in their order
    double confidence = 0.95;    // of the intervals (ctmm's default level)
    std::uint32_t threads = 0;   // for the kernel sums; 0: OpenMP's default
};

struct RangeRows {
    std::vector<EstimateRow> rows;  // gaussian at each level, then kde at each level
    std::vector<ParameterRow> parameters;
};

// The ellipse of a Gaussian range at a level, anticlockwise, in the data's coordinates; its polygon has the
// ellipse's area.
Ring ellipse_ring(const estimators::GaussianRange& range, double level, const Frame& frame);

// Why a kernel density estimate with this model and bandwidth gave none, as a row's note.
std::string kde_refusal(const estimators::KdeModel& model, const estimators::KdeBandwidth& bandwidth);

// The rows of one data set's fixes in metres; with outlines the rings are in the frame's units (the data's
// coordinates). A data set that cannot be estimated gets
// rows without areas, their note saying why.
RangeRows range_rows(const estimators::FixesMetres& fixes, const RangePlan& plan, const Frame& frame, bool outlines);

}  // namespace zavel::analyse
