// Fuzz target: decoding a settings record from 0..40 arbitrary bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "zavel/data/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 40) return 0;
    const auto settings = zavel::data::decode_settings(std::span<const std::uint8_t>(data, size));
    if (!settings) return 0;
    if (size < zavel::data::settings_record_size) std::abort();
    // What was decoded encodes back to the same bytes.
    const zavel::data::SettingsRecord record = zavel::data::encode_settings(*settings);
    for (std::size_t i = 0; i < record.size(); ++i)
        if (record[i] != data[i]) std::abort();
    // An accepted unit size gives an area divisor that areas can be divided by.
    const float divisor = zavel::data::compute_area_divisor(settings->unit_size);
    if (!(std::isfinite(divisor) && divisor > 0.0f)) std::abort();
    return 0;
}
