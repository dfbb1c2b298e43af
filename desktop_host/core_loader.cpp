/*
 * Finds the core library on disk, loads it into the process and later asks that same copy to shut
 * down. The path load_core returns is what shut_down_loaded_core needs, since no handle is kept
 * between the two and the library is looked up again by path. A candidate that fails to load is
 * logged and the next one is tried.
 */
#include "desktop_host/core_loader.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <system_error>

#include "base/log.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace desktop_host {

std::vector<std::filesystem::path> core_candidates(const std::filesystem::path& program_folder,
                                                   const std::optional<std::filesystem::path>& override) {
  std::vector<std::filesystem::path> candidates;
  if (override) candidates.push_back(*override);
  candidates.push_back(program_folder / ".." / "lib" / "orbalen" / "libsafecore.so");
  candidates.push_back(program_folder / ".." / "safecore" / "libsafecore.so");
  return candidates;
}

std::optional<std::filesystem::path> core_override_from_environment() {
#ifdef NDEBUG
  return std::nullopt;
#else
  const char* value = std::getenv("ORBALEN_CORE_LIBRARY");
  // A variable set to an empty string counts as unset.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
#endif
}

std::optional<std::filesystem::path> load_core(const std::vector<std::filesystem::path>& candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    // With the error_code overload a missing or unreadable path is just skipped and does not
    // throw.
    if (!std::filesystem::is_regular_file(candidate, error)) continue;
    // RTLD_NOW makes an unresolved function fail here, where the next candidate can still be
    // tried, and not at some later call. RTLD_GLOBAL offers the core's symbols to libraries loaded
    // afterwards.
    if (::dlopen(candidate.c_str(), RTLD_NOW | RTLD_GLOBAL) != nullptr) {
      base::log_line("[Orbalen] loaded the core from " + candidate.lexically_normal().string());
      return candidate;
    }
    const char* why = ::dlerror();
    base::log_line("[Orbalen] dlopen failed for " + candidate.string() +
                   (why != nullptr ? std::string(": ") + why : ""));
  }
  return std::nullopt;
}

void shut_down_loaded_core(const std::filesystem::path& loaded) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so a shutdown never
  // loads a fresh copy.
  void* handle = ::dlopen(loaded.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return;
  if (void* entry = ::dlsym(handle, "safecore_shutdown")) reinterpret_cast<void (*)()>(entry)();
  ::dlclose(handle);  // only the count this call added: the core stays loaded
}

std::filesystem::path program_path() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::filesystem::path program_folder() { return program_path().parent_path(); }

CoreFailureText core_failure_text(bool chinese) {
  const auto& texts = app_core::l10n::AppLocalizations::of_chinese(chinese);
  // Only a debug build reads ORBALEN_CORE_LIBRARY, so only its text names it.
#ifndef NDEBUG
  const std::string_view body = texts.core_failure_body_debug();
#else
  const std::string_view body = texts.core_failure_body();
#endif
  return {std::string(texts.core_failure_title()), std::string(body)};
}

}  // namespace desktop_host
