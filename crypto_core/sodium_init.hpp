// libsodium picks its fastest implementations once, in sodium_init; every
// component that calls it first makes sure that has happened.
#pragma once

namespace crypto_core::detail {

// True when libsodium is ready; sodium_init runs at most once per process.
bool sodium_ready() noexcept;

}  // namespace crypto_core::detail
