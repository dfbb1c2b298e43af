/*
 * Keeps a set of JSON preferences in memory and copies each change to disk from a background
 * thread. Opening tightens the folder, reads the file once and starts from an empty object if
 * nothing usable is there. Reads afterwards come from memory alone. A change alters memory first,
 * then serialises the whole object and hands that text to the writer thread, which completes the
 * returned task when a write covering it ends. The two threads share only the writer's fields
 * under its mutex; the values themselves have no lock, so calls on one store must not overlap.
 */
#include "app_core/services/preferences_store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "base/json/source.hpp"
#include "base/json/writer.hpp"
#include "base/log.hpp"
#include "platform/xdg.hpp"

namespace app_core::services {

// The first match wins, which is enough because the parser and set() both keep keys unique. The
// pointer holds only until the member list changes.
const PrefValue* PrefObject::find(std::string_view key) const noexcept {
  for (const auto& member : members)
    if (member.key == key) return &member.value;
  return nullptr;
}

// Order counts: the same members in another sequence compare unequal.
bool operator==(const PrefObject& a, const PrefObject& b) noexcept { return a.members == b.members; }

std::optional<double> PrefValue::as_number() const noexcept {
  // Integers count as numbers too, so a stored 1 reads as 1.0; beyond 2^53 the conversion may
  // round.
  if (const auto* i = if_int()) return static_cast<double>(*i);
  if (const auto* d = if_double()) return *d;
  return std::nullopt;
}

namespace {

namespace json = base::json;

std::expected<PrefValue, json::JsonError> read_pref_value(json::Source& source) {
  auto kind = source.peek();
  if (!kind) return std::unexpected(kind.error());
  switch (*kind) {
    case json::ValueKind::null:
      if (auto r = source.read_null(); !r) return std::unexpected(r.error());
      return PrefValue{};
    case json::ValueKind::boolean: {
      auto b = source.read_bool();
      if (!b) return std::unexpected(b.error());
      return PrefValue{*b};
    }
    case json::ValueKind::number: {
      auto n = source.read_number();
      if (!n) return std::unexpected(n.error());
      // Only a number of integer form that fits 64 signed bits stays an integer.
      // 9223372036854775808 is one too large, so it becomes a double and get_int() then finds
      // nothing.
      if (n->form == json::Number::Form::integer && n->fits_signed()) return PrefValue{n->as_signed()};
      return PrefValue{n->value};
    }
    case json::ValueKind::string: {
      base::SecretString text;
      if (auto r = source.read_string(text); !r) return std::unexpected(r.error());
      return PrefValue{std::string(text.view())};
    }
    case json::ValueKind::array: {
      if (auto r = source.begin_array(); !r) return std::unexpected(r.error());
      std::vector<PrefValue> elements;
      for (;;) {
        auto more = source.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        auto element = read_pref_value(source);
        if (!element) return element;
        elements.push_back(std::move(*element));
      }
      return PrefValue{std::move(elements)};
    }
    case json::ValueKind::object: {
      if (auto r = source.begin_object(); !r) return std::unexpected(r.error());
      PrefObject object;
      base::SecretString key;
      for (;;) {
        auto more = source.next_key(key);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        auto value = read_pref_value(source);
        if (!value) return value;
        // The key buffer is refilled on each round, so the name needs its own copy. The nested
        // read above has its own buffer and leaves this one alone.
        std::string name(key.view());
        // Of a key given twice the last wins, in the first one's place.
        bool replaced = false;
        // For {"a":1,"b":2,"a":3} the result is a=3, b=2, in that order.
        for (auto& member : object.members) {
          if (member.key != name) continue;
          member.value = std::move(*value);
          replaced = true;
          break;
        }
        if (!replaced) object.members.push_back({std::move(name), std::move(*value)});
      }
      return PrefValue{std::move(object)};
    }
  }
  return PrefValue{};
}

void write_value(json::Writer& out, const PrefValue& value) {
  std::visit(
      [&out](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::nullptr_t>) {
          out.null();
        } else if constexpr (std::is_same_v<V, bool>) {
          out.boolean(v);
        } else if constexpr (std::is_same_v<V, std::int64_t>) {
          out.integer(v);
        } else if constexpr (std::is_same_v<V, double>) {
          out.number(v);
        } else if constexpr (std::is_same_v<V, std::string>) {
          out.string(v);
        } else if constexpr (std::is_same_v<V, std::vector<PrefValue>>) {
          out.begin_array();
          for (const auto& element : v) write_value(out, element);
          out.end_array();
        } else {
          // What remains here is PrefObject; a new alternative in the variant needs its own branch
          // above.
          out.begin_object();
          for (const auto& member : v.members) {
            out.key(member.key);
            write_value(out, member.value);
          }
          out.end_object();
        }
      },
      value.data);
}

enum class FileRead { missing, read, failed };

FileRead read_whole(const std::filesystem::path& file, std::string& text, std::string& why) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    // No file is the normal first start, so it is kept apart from failures and leads to neither a
    // rename nor a log line.
    if (errno == ENOENT) return FileRead::missing;
    why = fmt::format("cannot open ({})", std::strerror(errno));
    return FileRead::failed;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    why = "read failed";
    return FileRead::failed;
  }
  text = std::move(buffer).str();
  return FileRead::read;
}

// The file's folder is the user's alone.
void prepare_folder(const std::filesystem::path& folder) {
  // A bare file name has no parent path, and there is then no folder to create.
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Not fatal: loading goes on, and later writes report their own errors.
  if (ec) {
    base::log_failure("preferences folder", ec.message());
    return;
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a linked folder fails the directory test and keeps
  // its mode. The mask picks the group and other bits: 0755 & 077 is 055, so the mode becomes
  // 0700, while 0700 gives 0 and is left as it is.
  if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
      (info.st_mode & 077) != 0) {
    ::chmod(folder.c_str(), 0700);
  }
}

PrefObject load_values(const std::filesystem::path& file) {
  std::string text;
  std::string why;
  const auto read = read_whole(file, text, why);
  if (read == FileRead::missing) return {};
  if (read == FileRead::read) {
    auto parsed = parse_pref_json(text);
    if (parsed && parsed->if_object() != nullptr) return std::move(std::get<PrefObject>(parsed->data));
    // Valid JSON such as [1,2] lands here as well, since the top level must hold keys.
    why = parsed ? std::string("not a JSON object") : parsed.error();
  }
  auto aside = file;
  // Appends to the full name: preferences.json becomes preferences.json.corrupt, replacing an
  // earlier copy of that name.
  aside += ".corrupt";
  std::error_code ec;
  std::filesystem::rename(file, aside, ec);
  base::log_line(fmt::format("[Orbalen] preferences file unreadable, kept aside as {}, defaults apply: {}",
                             aside.filename().string(), why));
  return {};
}

}  // namespace

std::expected<PrefValue, std::string> parse_pref_json(std::string_view text) {
  json::TextSource source(text);
  auto value = read_pref_value(source);
  if (!value) return std::unexpected(value.error().message);
  if (auto end = source.finish(); !end) return std::unexpected(end.error().message);
  return std::move(*value);
}

std::string write_pref_json(const PrefValue& value, bool pretty) {
  std::string out;
  {
    // The writer fills the text through a reference, so it is flushed and gone before the text is
    // returned.
    json::Writer writer(out, pretty ? json::Layout::pretty : json::Layout::compact);
    write_value(writer, value);
    writer.flush();
  }
  return out;
}

std::expected<std::filesystem::path, ServiceError> default_preferences_file() {
  auto config = platform::xdg::config_home();
  if (!config) return std::unexpected(ServiceError{config.error().message});
  return *config / "orbalen" / "preferences.json";
}

// The background writer: holds the newest snapshot not yet written and the
// changes waiting for it.
struct PreferencesStore::Writer {
  // One entry per write_snapshot() call, answered by the first finished write whose generation is
  // at least its own.
  struct Waiter {
    std::uint64_t generation;
    async::Promise<void, ServiceError> promise;
  };

  // The path and the wrapper are set before the thread starts and not changed later, so the thread
  // reads them without the mutex.
  std::filesystem::path file;
  WriteWrapper wrap_write;
  std::mutex mutex;
  std::condition_variable wake;
  // A single slot is enough because each snapshot holds all values. If 2 and 3 arrive while 1 is
  // being written, 3 replaces 2, and the write of 3 answers both.
  std::optional<std::pair<std::uint64_t, std::string>> pending;
  std::vector<Waiter> waiters;
  std::uint64_t next_generation = 0;
  bool stopping = false;
  std::thread thread;

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return pending.has_value() || stopping; });
      // Pending work is tested before stopping, so a snapshot queued just before shutdown is still
      // written.
      if (!pending) return;
      auto [generation, text] = std::move(*pending);
      // Moving out of an optional leaves it engaged; without the reset the loop would run again on
      // a moved-from text.
      pending.reset();
      // The disk write runs unlocked so that new changes can be queued meanwhile.
      lock.unlock();
      auto result = write(text);
      lock.lock();
      settle(generation, result);
    }
  }

  std::expected<void, ServiceError> write(const std::string& text) {
    std::expected<void, base::IoError> written;
    // The wrapper must run this before it returns: the outcome is passed back by reference and
    // starts out as success.
    auto write_once = [&] { written = base::write_file_atomic(file, text); };
    if (wrap_write) {
      wrap_write(write_once);
    } else {
      write_once();
    }
    if (written) return {};
    base::log_failure("preferences write", written.error().describe());
    return std::unexpected(ServiceError{written.error().describe()});
  }

  // Called with the mutex held. A failure also goes to the older waiters; that snapshot is not
  // retried, but the next change writes all values again.
  void settle(std::uint64_t generation, const std::expected<void, ServiceError>& result) {
    auto waiting = waiters.begin();
    while (waiting != waiters.end()) {
      if (waiting->generation > generation) {
        ++waiting;
        continue;
      }
      waiting->promise.complete(result);
      waiting = waiters.erase(waiting);
    }
  }
};

std::shared_ptr<PreferencesStore> PreferencesStore::open(std::filesystem::path file, WriteWrapper wrap_write) {
  prepare_folder(file.parent_path());
  auto values = load_values(file);
  return std::shared_ptr<PreferencesStore>(
      new PreferencesStore(std::move(file), std::move(values), std::move(wrap_write)));
}

PreferencesStore::PreferencesStore(std::filesystem::path file, PrefObject values, WriteWrapper wrap_write)
    : file_(std::move(file)), values_(std::move(values)), writer_(std::make_unique<Writer>()) {
  writer_->file = file_;
  writer_->wrap_write = std::move(wrap_write);
  // The thread starts last, once the fields it reads are filled. It holds a raw pointer to the
  // Writer, which the join in the destructor keeps valid.
  writer_->thread = std::thread([writer = writer_.get()] { writer->run(); });
}

PreferencesStore::~PreferencesStore() {
  {
    std::lock_guard lock(writer_->mutex);
    // Set under the mutex so the thread cannot miss it between testing its condition and going to
    // sleep. The join then waits for a last pending write.
    writer_->stopping = true;
  }
  writer_->wake.notify_one();
  writer_->thread.join();
}

std::optional<bool> PreferencesStore::get_bool(std::string_view key) const {
  const auto* value = find(key);
  if (value == nullptr || value->if_bool() == nullptr) return std::nullopt;
  return *value->if_bool();
}

std::optional<std::int64_t> PreferencesStore::get_int(std::string_view key) const {
  const auto* value = find(key);
  // A value of another type counts as absent, and so does a stored 5.5.
  if (value == nullptr || value->if_int() == nullptr) return std::nullopt;
  return *value->if_int();
}

std::optional<double> PreferencesStore::get_double(std::string_view key) const {
  const auto* value = find(key);
  if (value == nullptr) return std::nullopt;
  return value->as_number();
}

std::optional<std::string> PreferencesStore::get_string(std::string_view key) const {
  const auto* value = find(key);
  if (value == nullptr || value->if_string() == nullptr) return std::nullopt;
  return *value->if_string();
}

Task<void> PreferencesStore::set(std::string_view key, PrefValue value) {
  for (auto& member : values_.members) {
    if (member.key != key) continue;
    // Overwriting in place keeps the key's position in the file.
    member.value = std::move(value);
    return write_snapshot();
  }
  values_.members.push_back({std::string(key), std::move(value)});
  return write_snapshot();
}

Task<void> PreferencesStore::remove(std::string_view key) {
  // An absent key changes nothing, yet a snapshot is still written.
  std::erase_if(values_.members, [key](const PrefMember& member) { return member.key == key; });
  return write_snapshot();
}

// Queues a fresh snapshot with the highest generation so far, so its task completes after those of
// all earlier changes.
Task<void> PreferencesStore::flush() { return write_snapshot(); }

Task<void> PreferencesStore::write_snapshot() {
  // Serialised on the caller's thread before locking, so the writer thread never touches the live
  // values.
  auto text = write_pref_json(PrefValue{values_}, true);
  text.push_back('\n');
  async::Promise<void, ServiceError> promise;
  {
    std::lock_guard lock(writer_->mutex);
    const auto generation = ++writer_->next_generation;
    writer_->pending.emplace(generation, std::move(text));
    writer_->waiters.push_back({generation, promise});
  }
  writer_->wake.notify_one();
  return promise.future();
}

}  // namespace app_core::services
