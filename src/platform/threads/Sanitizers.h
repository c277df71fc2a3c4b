#pragma once

// Which sanitizers the code is built under, for GCC (which defines __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__) and clang (which answers __has_feature) alike: code that lays memory out
// by hand or hands data over behind the sanitizer's back asks here, never of one compiler's
// macros.
//
// VOSK_ADDRESS_SANITIZER and VOSK_THREAD_SANITIZER are defined (as 1) under the sanitizer of that
// name; kUnderSanitizer says whether either is.

#if defined(__SANITIZE_ADDRESS__)
#define VOSK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOSK_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define VOSK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VOSK_THREAD_SANITIZER 1
#endif
#endif

#if defined(VOSK_ADDRESS_SANITIZER) || defined(VOSK_THREAD_SANITIZER)
inline constexpr bool kUnderSanitizer = true;
#else
inline constexpr bool kUnderSanitizer = false;
#endif
