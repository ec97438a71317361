/*
 * Keeps the one shared screen state object and resets it as a whole, then registers the screen
 * functions again.
 */
#include "runtime/screen/screen_state.h"

#include "runtime/errors/errors.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/screen.h"

namespace rt {

ScreenState& screen_state() {
  static ScreenState state;
  return state;
}

void reset_screen() {
  ScreenState& s = screen_state();
  // The alternate file's closer is removed first, because the fresh state below loses its id.
  if (s.alternate_closer) remove_closer(s.alternate_closer);
  s = ScreenState{};
  register_screen_functions();
}

}  // namespace rt
