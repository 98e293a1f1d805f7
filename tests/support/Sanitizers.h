#pragma once
// ZORVIK_TEST_UNDER_ASAN is defined when AddressSanitizer instruments the
// build: it reserves far more address space than a program normally uses, so
// tests that limit the address space are skipped then.

#if defined(__SANITIZE_ADDRESS__)
#define ZORVIK_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVIK_TEST_UNDER_ASAN 1
#endif
#endif
