// Shared by the sources of zavel/gis only: GDAL set-up, its messages caught, and small helpers.
#pragma once

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "zavel/gis/names.h"

namespace zavel::gis::detail {

// While alive: GDAL's drivers are registered and every message GDAL raises on this thread is kept here
// instead of being printed. Not copyable; make one per public call.
class GdalSession {
public:
    GdalSession();
    ~GdalSession();
    GdalSession(const GdalSession&) = delete;
    GdalSession& operator=(const GdalSession&) = delete;

    // Number of errors (CE_Failure or worse) raised so far.
    int failure_count() const { return failure_count_; }
    // The text of the last error raised; empty when there was none.
    const std::string& last_failure() const { return last_failure_; }

private:
    static void CPL_STDCALL handle(CPLErr level, CPLErrorNum number, const char* message);

    int failure_count_ = 0;
    std::string last_failure_;
};

// True when a and b are equal ignoring the case of ASCII letters.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// The text without leading and trailing blanks (spaces, tabs, CR, LF).
std::string_view trim_blanks(std::string_view text);

// The file name for messages: the last component of the path.
std::string display_name(const std::filesystem::path& path);

// Opens a file read-only with one vector driver; null when that driver cannot open it.
GDALDatasetUniquePtr open_vector(const std::string& name, const char* driver, CSLConstList open_options = nullptr);

// A coordinate transformation that is destroyed with its owner.
struct TransformDeleter {
    void operator()(OGRCoordinateTransformation* transform) const { OGRCoordinateTransformation::DestroyCT(transform); }
};
using TransformPtr = std::unique_ptr<OGRCoordinateTransformation, TransformDeleter>;

// A spatial reference with the traditional GIS axis order (longitude/easting first).
void use_traditional_axis_order(OGRSpatialReference& srs);

// The EPSG code of a CRS: its own authority code, else the best match GDAL finds (90% confidence); 0 when none.
int epsg_code_of(const OGRSpatialReference& srs);

// The CRS as one line of WKT2; empty when GDAL cannot export it.
std::string wkt_of(const OGRSpatialReference& srs);

}  // namespace zavel::gis::detail
