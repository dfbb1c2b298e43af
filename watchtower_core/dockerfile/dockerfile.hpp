// Secrets written into the Dockerfiles of the projects that the user's AI
// coding tools know: ENV and ARG variables whose names look secret and whose
// value is written in, passed as a build argument into the final image, or
// copied from one into its environment. Reads only; never fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace watchtower_core::dockerfile {

enum class DockerfileHitKind : std::uint8_t { Hardcoded = 0, BuildArg = 1, EnvFromArg = 2 };

// "hardcoded", "build_arg", "env_from_arg"
std::string_view hit_kind_label(DockerfileHitKind kind) noexcept;

struct TextHit {
  std::string name;
  std::uint32_t line = 0;  // first physical line of the instruction, from 1
  DockerfileHitKind kind = DockerfileHitKind::Hardcoded;
  friend bool operator==(const TextHit&, const TextHit&) = default;
};

struct DockerfileHit {
  std::filesystem::path path;  // as the walk found it
  std::string name;
  std::uint32_t line = 0;
  DockerfileHitKind kind = DockerfileHitKind::Hardcoded;
};

struct DockerfileScan {
  std::vector<DockerfileHit> hits;
  std::uint32_t dockerfiles_read = 0;
};

// The first word of an instruction in ASCII upper case.
std::string instruction_keyword(std::string_view text);

std::optional<DockerfileHitKind> classify_variable(std::string_view name, std::optional<std::string_view> value,
                                                   bool is_arg, bool final_stage);

std::vector<TextHit> scan_dockerfile_text(std::string_view text);

// Project folders named in home's ".claude.json" and ".codex/config.toml":
// existing folders, each once, never home or a folder that contains it.
std::vector<std::filesystem::path> collect_project_dirs(const std::filesystem::path& home);

// Whether a file name makes a Dockerfile ("Dockerfile", "api.Dockerfile", ...).
bool is_dockerfile_name(std::string_view name);

DockerfileScan scan_dockerfiles(const std::filesystem::path& home);

}  // namespace watchtower_core::dockerfile
