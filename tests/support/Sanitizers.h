#pragma once
// ZORVIK_TEST_UNDER_ASAN is defined when AddressSanitizer, or
// ThreadSanitizer, instruments the build: both reserve far more address
// space than a program normally uses, so tests that limit the address space
// are skipped then.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZORVIK_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZORVIK_TEST_UNDER_ASAN 1
#endif
#endif
