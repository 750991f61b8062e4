// Contour file names and contents, written completely before they are listed.
#include "wendak16/contour/contour_files.h"

#include <cmath>
#include <cstdio>

#include "wendak16/contour/number_forms.h"

namespace wendak16::contour {

namespace {

constexpr std::string_view line_end = "\r\n";

}  // namespace

std::string trim_trailing(std::string_view text) {
    if (!text.empty() && text.back() == '\f') {
        text.remove_suffix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string level_code(float level) {
    // 0.001 is a single-precision literal.
    const long double scaled = (static_cast<long double>(level) + 0.001f) * 100.0L;
    std::string code = integer_form(static_cast<std::int64_t>(std::trunc(scaled)), 3);
    for (std::size_t k = 0; k < 2; ++k) {
        if (code[k] == ' ') {
            code[k] = '0';
        }
    }
    return code;
}

std::string contour_stem(std::string_view input_name) {
    const std::size_t slash = input_name.find_last_of('/');
    const std::size_t component = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = input_name.find('.', component);
    return std::string(input_name.substr(0, dot));
}

std::string contour_file_name(std::string_view input_name, float level) {
    return contour_stem(input_name) + "." + level_code(level);
}

std::string contour_file_text(std::string_view input_name, float schoener_ratio, float level,
                              int fix_count, const BatchPolygonSet& polygons) {
    std::string text;
    text.reserve(static_cast<std::size_t>(64 + 34 * polygons.point_count + 26 * polygons.polygon_count));
    // Appended piece by piece: each line is one blank and its fields.
    auto field = [&text](const std::string& piece, char after) {
        text += piece;
        text += after;
    };
    text += ' ';
    text += input_name;
    text += line_end;
    text += ' ';
    field(batch_fixed(level, 5, 2), ',');
    field(batch_fixed(schoener_ratio, 10, 6), ',');
    field(integer_form(fix_count, 6), ',');
    field(integer_form(polygons.polygon_count, 6), ',');
    text += batch_fixed(polygons.area, 20, 6);
    text += line_end;
    for (int m = 1; m <= polygons.polygon_count; ++m) {
        text += ' ';
        field(integer_form(polygons.first_point[m], 11), ',');
        text += integer_form(polygons.last_point[m], 12);
        text += line_end;
    }
    for (int m = 1; m <= polygons.polygon_count; ++m) {
        for (int i = polygons.first_point[m]; i <= polygons.last_point[m]; ++i) {
            text += ' ';
            field(free_form_real(polygons.point_x[i], 15), ',');
            text += free_form_real(polygons.point_y[i], 16);
            text += line_end;
        }
    }
    text += " done";
    text += line_end;
    return text;
}

bool FileList::create(const std::string& path) {
    out_.open(path, std::ios::binary | std::ios::trunc);
    return out_.is_open();
}

bool FileList::add(std::string_view name) {
    out_ << ' ' << trim_trailing(name) << line_end;
    out_.flush();
    return static_cast<bool>(out_);
}

bool FileList::close() {
    if (!out_.is_open()) {
        return true;
    }
    out_.close();
    return !out_.fail();
}

WriteStatus write_contour_file(std::string_view input_name, float schoener_ratio, float level,
                               int fix_count, const BatchPolygonSet& polygons, FileList& list,
                               std::string& file_name) {
    file_name = contour_file_name(input_name, level);
    const std::string text = contour_file_text(input_name, schoener_ratio, level, fix_count, polygons);
    std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        return WriteStatus::cannot_write_file;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (out.fail()) {
        std::remove(file_name.c_str());  // a partial file must not stay behind
        return WriteStatus::cannot_write_file;
    }
    return list.add(file_name) ? WriteStatus::written : WriteStatus::cannot_write_list;
}

}  // namespace wendak16::contour
