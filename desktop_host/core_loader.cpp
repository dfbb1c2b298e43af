#include "desktop_host/core_loader.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <system_error>

#include "base/log.hpp"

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
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
#endif
}

std::optional<std::filesystem::path> load_core(const std::vector<std::filesystem::path>& candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate, error)) continue;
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

std::filesystem::path program_path() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::filesystem::path program_folder() { return program_path().parent_path(); }

CoreFailureText core_failure_text(bool chinese) {
  CoreFailureText text;
  text.title = "Orbalen — 启动失败";
  text.body = chinese ? "无法加载核心库 libsafecore.so。\n"
                        "请先构建它（scripts/run，或 cmake --build --preset release），"
                        "再把构建出的库放到程序旁的 ../lib/orbalen/ 文件夹中"
#ifndef NDEBUG
                        "，或把 ORBALEN_CORE_LIBRARY 设为它的完整路径"
#endif
                        "。"
                      : "The core library libsafecore.so cannot be loaded.\n"
                        "Build it first (scripts/run, or cmake --build --preset release), then place the built "
                        "library in the folder ../lib/orbalen/ beside the program"
#ifndef NDEBUG
                        ", or set ORBALEN_CORE_LIBRARY to its full path"
#endif
                        ".";
  return text;
}

}  // namespace desktop_host
