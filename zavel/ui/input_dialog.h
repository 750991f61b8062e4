// The Input dialog: the column layout of points files, the unit size and the printer.
#pragma once

#include "zavel/data/settings.h"

namespace zavel::ui {

// Edits the settings in a dialog; after the fields, asks "Save changes to file? (Y/N)" and on Y
// writes the settings file in the current directory (a failed write is not reported). On
// completion settings gets the edited values and the area divisor follows the unit size;
// returns true when the user aborted with escape, settings then unchanged.
bool edit_settings(data::InputSettings& settings);

}  // namespace zavel::ui
