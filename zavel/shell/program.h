// The interactive program once a presenter is installed: start-up, the main menu, the way out.
#pragma once

namespace zavel::shell {

// Starts the modules, runs the main menu until Quit or Esc, restores the cursor and the text
// attribute, clears the screen; returns the exit status (0).
int run_program();

}  // namespace zavel::shell
