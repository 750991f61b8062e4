// SVG pages written by us: the shapes as SVG elements with their numbers rounded to 1/100 point, text as
// glyph outlines that the drawing module lays out and outlines (each glyph defined once per page and weight,
// then placed at the text's size), so that a page does not depend on the fonts of the machine that shows it. For
// drawing.cpp.
#pragma once

#include <memory>
#include <string>

#include "zavel/analyse/drawing_module.h"

namespace zavel::analyse::detail {

// A page of width x height points; fonts is the drawing module's table, which outlives the page.
std::unique_ptr<Canvas> make_svg_canvas(const DrawingFunctions& fonts, double width, double height);

// Appends value rounded to 10^-decimals (decimals 0 to 6; ties to even) as the shortest text of the rounded
// value: "12.5", "3", "-0.25", never "-0"; a value that is not a number as "0", one beyond 9e15 units as that.
void append_svg_number(std::string& out, double value, int decimals);

}  // namespace zavel::analyse::detail
