/*
 * Works out the handled pointer kinds afresh on each call, from which events currently have a
 * listener or a binding.
 */
#include "platform/ui/EventTrigger.h"

namespace gb {

static bool Used(const UiEvent<>& e) {
  return e.listenerCount() > 0 || !e.bindings().empty();
}

uint32_t EventTrigger::HandledPointerEvents() const {
  uint32_t kinds = 0;
  if (Used(onPointerDown) || Used(onPointerUp)) kinds |= kPointerDown | kPointerUp;
  if (Used(onPointerClick)) kinds |= kPointerClick;
  return kinds;
}

}  // namespace gb
