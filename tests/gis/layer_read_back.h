// Written GIS layers read back with GDAL, for the tests of the outline layers and of File output: the
// features' attributes as text, their geometries as stored and in the metres of one UTM CRS.
#pragma once

#include <gdal_priv.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zavel::gis::testing_support {

struct ReadFeature {
    std::map<std::string, std::string> attributes;
    std::unique_ptr<OGRGeometry> stored;  // as the file holds it
    std::unique_ptr<OGRGeometry> metres;  // in the UTM CRS read_layer was given
};

struct ReadLayer {
    bool opened = false;
    bool has_crs = false;
    int epsg = 0;  // of the layer's CRS; 0 when it has none or none is known
    std::vector<ReadFeature> features;
};

struct TransformDeleter {
    void operator()(OGRCoordinateTransformation* t) const { OGRCoordinateTransformation::DestroyCT(t); }
};

// The first layer of the file, opened by driver (any driver when null), its geometries also transformed to
// the CRS utm_epsg.
inline ReadLayer read_layer(const std::filesystem::path& file, int utm_epsg, const char* driver = nullptr) {
    GDALAllRegister();
    ReadLayer result;
    const char* const drivers[] = {driver, nullptr};
    GDALDatasetUniquePtr dataset(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                                   driver != nullptr ? drivers : nullptr, nullptr, nullptr));
    if (!dataset || dataset->GetLayerCount() < 1) return result;
    result.opened = true;
    OGRLayer* layer = dataset->GetLayer(0);
    std::unique_ptr<OGRCoordinateTransformation, TransformDeleter> to_utm;
    OGRSpatialReference utm;
    utm.importFromEPSG(utm_epsg);
    utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // A GeoPackage says "no CRS" with its engineering "Undefined Cartesian SRS".
    if (const OGRSpatialReference* srs = layer->GetSpatialRef(); srs != nullptr && !srs->IsLocal()) {
        result.has_crs = true;
        OGRSpatialReference copy = *srs;
        copy.AutoIdentifyEPSG();
        if (copy.GetAuthorityCode(nullptr) != nullptr) result.epsg = std::atoi(copy.GetAuthorityCode(nullptr));
        copy.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        if (result.epsg != utm_epsg) to_utm.reset(OGRCreateCoordinateTransformation(&copy, &utm));
    }
    for (auto&& feature : *layer) {
        ReadFeature read;
        for (int i = 0; i < feature->GetFieldCount(); ++i)
            if (feature->IsFieldSetAndNotNull(i))
                read.attributes[feature->GetFieldDefnRef(i)->GetNameRef()] = feature->GetFieldAsString(i);
        if (const OGRGeometry* geometry = feature->GetGeometryRef()) {
            read.stored.reset(geometry->clone());
            read.metres.reset(geometry->clone());
            if (to_utm) {
                EXPECT_EQ(read.metres->transform(to_utm.get()), OGRERR_NONE);
            }
        }
        result.features.push_back(std::move(read));
    }
    return result;
}

// The polygons of a geometry, whether it reads back as a Polygon or a MultiPolygon.
inline std::vector<const OGRPolygon*> polygons_of(const OGRGeometry& geometry) {
    std::vector<const OGRPolygon*> polygons;
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbPolygon) polygons.push_back(geometry.toPolygon());
    if (type == wkbMultiPolygon || type == wkbGeometryCollection) {
        for (const OGRGeometry* part : *geometry.toGeometryCollection())
            if (wkbFlatten(part->getGeometryType()) == wkbPolygon) polygons.push_back(part->toPolygon());
    }
    return polygons;
}

inline double area_ha(const OGRGeometry& geometry) {
    double area = 0.0;
    for (const OGRPolygon* polygon : polygons_of(geometry)) area += polygon->get_Area();
    return area / 10000.0;
}

}  // namespace zavel::gis::testing_support
