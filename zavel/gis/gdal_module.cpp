// The entry of the GDAL module: its table of functions.
#include "zavel/gis/gdal_module.h"

extern "C" __attribute__((visibility("default"))) const zavel::gis::detail::GdalFunctions* zavel_gis_gdal_functions() {
    using namespace zavel::gis::detail;
    static const GdalFunctions functions{gdal_module_version, gdal_table_names_coordinates, gdal_read_field_data,
                                         gdal_write_outline_layer, gdal_read_raster, gdal_crs_from_code};
    return &functions;
}
