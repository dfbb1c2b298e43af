// The key-value store behind the UI's preferences and usage statistics:
// one JSON object file whose members are named by the keys, read whole at
// open and answered from memory afterwards. Every change is written by a
// background writer as a whole snapshot (atomically, the newest snapshot
// wins); a change's task completes once a snapshot holding it is on disk.
//
// One store per process, shared by both UI engines, so neither engine's
// writes can overwrite the other's. Used on the GUI thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app_core/services/vault_service.hpp"

namespace app_core::services {

struct PrefMember;
struct PrefValue;

// A JSON object whose members keep their order.
struct PrefObject {
  std::vector<PrefMember> members;

  const PrefValue* find(std::string_view key) const noexcept;
  friend bool operator==(const PrefObject&, const PrefObject&) noexcept;
};

// One stored value: the JSON types, integers apart from other numbers.
struct PrefValue {
  // Null by default (the first alternative). No initializer here: one would
  // need PrefObject's members, and so PrefMember, complete at this point.
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, std::vector<PrefValue>, PrefObject> data;

  const bool* if_bool() const noexcept { return std::get_if<bool>(&data); }
  const std::int64_t* if_int() const noexcept { return std::get_if<std::int64_t>(&data); }
  const double* if_double() const noexcept { return std::get_if<double>(&data); }
  const std::string* if_string() const noexcept { return std::get_if<std::string>(&data); }
  const PrefObject* if_object() const noexcept { return std::get_if<PrefObject>(&data); }
  // An integer or another number, as a double.
  std::optional<double> as_number() const noexcept;

  friend bool operator==(const PrefValue&, const PrefValue&) noexcept = default;
};

struct PrefMember {
  std::string key;
  PrefValue value;
  friend bool operator==(const PrefMember&, const PrefMember&) noexcept = default;
};

// Parses a JSON text into the order-keeping form.
std::expected<PrefValue, std::string> parse_pref_json(std::string_view text);
// Two-space layout (or compact), members in their order.
std::string write_pref_json(const PrefValue& value, bool pretty);

// $XDG_CONFIG_HOME/orbalen/preferences.json (default ~/.config).
std::expected<std::filesystem::path, ServiceError> default_preferences_file();

class PreferencesStore {
 public:
  // Runs one file write on the writer thread; a test wraps it to arm a
  // file fault there.
  using WriteWrapper = std::function<void(const std::function<void()>& write)>;

  // Reads the file (a missing file is an empty store). A file that cannot
  // be read as a JSON object is kept aside as "<name>.corrupt" and the
  // store starts empty. Creates the folder (0700) when missing.
  static std::shared_ptr<PreferencesStore> open(std::filesystem::path file, WriteWrapper wrap_write = {});
  // Writes the last snapshot before it ends.
  ~PreferencesStore();
  PreferencesStore(const PreferencesStore&) = delete;
  PreferencesStore& operator=(const PreferencesStore&) = delete;

  const std::filesystem::path& file() const noexcept { return file_; }

  const PrefValue* find(std::string_view key) const noexcept { return values_.find(key); }
  bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
  // Typed reads: a value of another type reads as absent.
  std::optional<bool> get_bool(std::string_view key) const;
  std::optional<std::int64_t> get_int(std::string_view key) const;
  std::optional<double> get_double(std::string_view key) const;
  std::optional<std::string> get_string(std::string_view key) const;

  // Sets (a new key goes last) or removes a key; completes when written.
  Task<void> set(std::string_view key, PrefValue value);
  Task<void> remove(std::string_view key);
  // Completes when everything changed so far is on disk.
  Task<void> flush();

 private:
  struct Writer;
  PreferencesStore(std::filesystem::path file, PrefObject values, WriteWrapper wrap_write);
  Task<void> write_snapshot();

  std::filesystem::path file_;
  PrefObject values_;
  std::unique_ptr<Writer> writer_;
};

}  // namespace app_core::services
