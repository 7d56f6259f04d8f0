// KELVO_ADDRESS_SANITIZER is defined when AddressSanitizer instruments the
// build: GCC says so with a macro, clang as a feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KELVO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_ADDRESS_SANITIZER 1
#endif
#endif
