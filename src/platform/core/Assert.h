// Assertions for invariants the code relies on (an element that must be in a list, a handle that
// must be live, an index in range):
//
//   GB_ASSERT(list[slot] == e, "an entity's sibling slot points at itself");
//
// A failed assertion writes file, line, condition and message to stderr and aborts, so the fault
// shows where it happens instead of as a corrupt list later. Active when NDEBUG is not defined
// or when GRAVBOX_ASSERTS is defined: the build defines GRAVBOX_ASSERTS for every build type but
// Release, so the default RelWithDebInfo build the tests run in checks them too; a Release build
// compiles them away (the condition is not evaluated, so it must have no side effects).
#pragma once

namespace gb::detail {
[[noreturn]] void AssertFailed(const char* file, int line, const char* condition,
                               const char* message);
}  // namespace gb::detail

#if !defined(NDEBUG) || defined(GRAVBOX_ASSERTS)
#define GB_ASSERTS_ENABLED 1
#define GB_ASSERT(cond, msg)                                                 \
  do {                                                                       \
    if (!(cond)) ::gb::detail::AssertFailed(__FILE__, __LINE__, #cond, msg); \
  } while (0)
#else
#define GB_ASSERTS_ENABLED 0
#define GB_ASSERT(cond, msg) \
  do {                       \
    (void)sizeof(cond);      \
  } while (0)
#endif
