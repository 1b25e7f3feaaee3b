#ifndef TOVIKSANITIZER_H
#define TOVIKSANITIZER_H

// TOVIK_ADDRESS_SANITIZER is defined in a build under AddressSanitizer (gcc
// and clang), where the allocator, the address space and the peak resident
// size are the sanitizer's rather than the program's.
#if defined(__SANITIZE_ADDRESS__)
#define TOVIK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVIK_ADDRESS_SANITIZER 1
#endif
#endif

#endif
