// The services a screen's rules cannot work without, taken when the rules
// are made: a binding the program lacks ends it there, with the binding's
// message, instead of leaving a button that does nothing when pressed.
#pragma once

#include <memory>
#include <string_view>

#include "app_core/state/scope.hpp"

namespace app_core::state {

// Writes the message on standard error and ends the program.
[[noreturn]] void missing_collaborator(std::string_view message);

// The service the scope binds to the provider, never null.
template <class T>
std::shared_ptr<T> collaborator(Scope& scope, const ServiceProvider<T>& provider) {
  auto found = scope.read(provider);
  if (!found) missing_collaborator(found.error().message);
  if (!*found) missing_collaborator(provider.name() + " is bound to nothing");
  return *found;
}

}  // namespace app_core::state
