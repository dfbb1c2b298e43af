// Whether this file is compiled under the address sanitizer: g++ defines
// __SANITIZE_ADDRESS__, clang answers through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ORBALEN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORBALEN_ADDRESS_SANITIZER 1
#endif
#endif
