// GDAL set-up and message capture for zavel/gis.
#include "zavel/gis/gdal_support.h"

#include <cpl_conv.h>
#include <gdal.h>

#include <cstdlib>
#include <mutex>

namespace zavel::gis::detail {

// The handler goes on before registration so that messages raised while drivers load are caught
// too. GDAL keeps its handler stack per thread, so a session must end on the thread that made it,
// and nested sessions must end in reverse order.
GdalSession::GdalSession() {
    CPLPushErrorHandlerEx(&GdalSession::handle, this);
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    CPLErrorReset();
}

GdalSession::~GdalSession() {
    CPLErrorReset();
    CPLPopErrorHandler();
}

// GDAL calls this as a plain function, so the session comes back through the user data pushed by
// the constructor. Debug messages and warnings rank below CE_Failure and are dropped, neither
// counted nor kept.
void CPL_STDCALL GdalSession::handle(CPLErr level, CPLErrorNum, const char* message) {
    auto* session = static_cast<GdalSession*>(CPLGetErrorHandlerUserData());
    if (session == nullptr || level < CE_Failure) return;
    ++session->failure_count_;
    session->last_failure_ = message != nullptr ? message : "";
}

// Bytes outside A-Z are compared exactly, so accented UTF-8 letters match only in the same case.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char p = a[i];
        char q = b[i];
        if (p >= 'A' && p <= 'Z') p = static_cast<char>(p - 'A' + 'a');
        if (q >= 'A' && q <= 'Z') q = static_cast<char>(q - 'A' + 'a');
        if (p != q) return false;
    }
    return true;
}

std::string_view trim_blanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(blanks);
    // For " ab\n", first is 1 and last is 2, giving length 2. The result views the caller's
    // characters and must not outlive them.
    return text.substr(first, last - first + 1);
}

std::string display_name(const std::filesystem::path& path) { return path.filename().string(); }

GDALDatasetUniquePtr open_vector(const std::string& name, const char* driver, CSLConstList open_options) {
    const char* const drivers[] = {driver, nullptr};
    return GDALDatasetUniquePtr(
        GDALDataset::Open(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, open_options, nullptr));
}

void use_traditional_axis_order(OGRSpatialReference& srs) { srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER); }

int epsg_code_of(const OGRSpatialReference& srs) {
    const char* authority = srs.GetAuthorityName(nullptr);
    const char* code = srs.GetAuthorityCode(nullptr);
    if (authority != nullptr && code != nullptr && equal_ignoring_case(authority, "EPSG")) return std::atoi(code);
    // The match is a new reference owned here. Its authority strings belong to it, so the code is
    // converted before Release.
    OGRSpatialReference* match = srs.FindBestMatch(90, "EPSG");
    if (match == nullptr) return 0;
    int found = 0;
    authority = match->GetAuthorityName(nullptr);
    code = match->GetAuthorityCode(nullptr);
    if (authority != nullptr && code != nullptr && equal_ignoring_case(authority, "EPSG")) found = std::atoi(code);
    match->Release();
    return found;
}

std::string wkt_of(const OGRSpatialReference& srs) {
    char* text = nullptr;
    const char* const options[] = {"FORMAT=WKT2_2019", "MULTILINE=NO", nullptr};
    std::string wkt;
    if (srs.exportToWkt(&text, options) == OGRERR_NONE && text != nullptr) wkt = text;
    // GDAL allocates the text, so it is freed with CPLFree after copying, also when the export
    // fails; null is accepted.
    CPLFree(text);
    return wkt;
}

}  // namespace zavel::gis::detail
