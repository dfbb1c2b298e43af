#include "vault_core/manager/import_writer.hpp"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "base/fd_write.hpp"
#include "base/io_fault.hpp"
#include "crypto_core/item.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/store/item_files.hpp"
#include "vault_core/store/paths.hpp"
#include "vault_core/time/now.hpp"

namespace vault_core::manager {

struct ImportWriter::Item {
  base::Uuid id{};
  std::int64_t now = 0;
  Text title;  // for the line that says it could not be written
  ItemPayload payload;
  ItemRecord record;
  std::optional<ItemMetadata> entry;
  bool large = false;  // written in chunks by the handle, on the listing thread
  bool sig_made = false;
  bool item_made = false;
  VaultResult<void> outcome;
};

namespace {

VaultError errno_failure(std::string_view what, const Path& path, int error) {
  return VaultError::io(fmt::format("{} {}: {}", what, path.string(), std::generic_category().message(error)), error);
}

// A new file with the bytes, made where no file is; unflushed. A file that
// could not be written whole is removed again.
VaultResult<void> make_new_file(const Path& path, std::span<const std::uint8_t> bytes) {
  if (base::io_fault::should_fail())
    return std::unexpected(errno_failure("create", path, base::io_fault::injected_errno()));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno_failure("create", path, errno));
  bool whole = base::write_all_to_fd(fd, bytes);
  int error = errno;
  if (::close(fd) != 0 && whole) {
    whole = false;
    error = errno;
  }
  if (whole) return {};
  (void)::unlink(path.c_str());
  return std::unexpected(errno_failure("write", path, error));
}

// The item file is made beside its name and renamed into place, so that it
// is never seen part written.
VaultResult<void> put_item_file(const Path& target, std::string_view text) {
  const Path temporary = base::temporary_beside(target);
  if (auto made = make_new_file(temporary, as_bytes(text)); !made) return made;
  if (base::io_fault::should_fail(base::io_fault::Need::names)) {
    (void)::unlink(temporary.c_str());
    return std::unexpected(errno_failure("rename over", target, base::io_fault::injected_errno()));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    (void)::unlink(temporary.c_str());
    return std::unexpected(errno_failure("rename over", target, error));
  }
  return {};
}

// How many threads share a group: the processors this process may use, a
// few at most; one while a test counts this thread's file operations.
std::size_t thread_count() {
  if (base::io_fault::armed_here()) return 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  const int usable = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return static_cast<std::size_t>(std::clamp(usable, 1, 4));
}

}  // namespace

namespace {

VaultResult<void> seal(ImportWriter::Item& item, const VaultKeys& keys) {
  {
    const base::SecretString text = item.payload.serialize();
    auto sealed = crypto_core::seal_item(text.as_bytes(), item.id.bytes, keys);
    if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
    item.record.encrypted_blob = std::move(*sealed);
  }
  ItemRecord& record = item.record;
  record.schema_version = current_schema_version;
  record.id = item.id;
  record.vault_id = vault_uuid(keys);
  record.version = 1;
  record.created_at = item.now;
  record.updated_at = item.now;
  item.entry = ItemMetadata::from_record(record, item.payload);
  // The clear text goes before the files are written.
  item.payload = ItemPayload();
  return {};
}

// Seals and signs the item and writes its files, the signature first (see
// the header): what a create does, less its flushes and checks of the disk.
VaultResult<void> seal_and_write(ImportWriter::Item& item, const crypto_core::SigningKey& key, const VaultKeys& keys,
                                 const Path& root) {
  if (auto sealed = seal(item, keys); !sealed) return sealed;
  if (item.record.encrypted_blob.blob.ciphertext.size() >= large_item_text_from) {
    item.large = true;
    return {};
  }
  const std::string text = item.record.serialize();
  const Signature signature = crypto_core::sign(key, as_bytes(text));
  const Path sig_file = item_sig_path(root, item.id);
  if (auto made = make_new_file(sig_file, std::span<const std::uint8_t>(signature)); !made) return made;
  item.sig_made = true;
  if (auto put = put_item_file(item_path(root, item.id), text); !put) {
    // Without its item file the signature vouches for nothing; a leftover is never listed.
    if (::unlink(sig_file.c_str()) == 0) item.sig_made = false;
    return put;
  }
  item.item_made = true;
  return {};
}

}  // namespace

// Threads that share the groups with the writer's own, started with the
// first group that wants them and kept until the writer goes: a thread
// started for every group cost more than a small group's work.
struct ImportWriter::Helpers {
  explicit Helpers(std::size_t wanted) {
    for (std::size_t t = 0; t < wanted; ++t) {
      try {
        threads.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        break;  // fewer threads do the same work
      }
    }
  }
  ~Helpers() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    started.notify_all();
    for (std::thread& thread : threads) thread.join();
  }
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;

  // work(i) for every i below `count`, on this thread and the helpers;
  // returns once every helper is done with it.
  void run(std::size_t count, const std::function<void(std::size_t)>& work) {
    {
      std::lock_guard lock(mutex);
      job = &work;
      job_count = count;
      next.store(0);
      finished = 0;
      ++round;
    }
    started.notify_all();
    take_turns(work, count);
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished == threads.size(); });
    job = nullptr;
  }

  void take_turns(const std::function<void(std::size_t)>& work, std::size_t count) {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
  }
  // Each helper takes part in every round once; run() waits for all of them.
  void serve() {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex);
    for (;;) {
      started.wait(lock, [&] { return stopping || round != seen; });
      if (stopping) return;
      seen = round;
      const std::function<void(std::size_t)>* work = job;
      const std::size_t count = job_count;
      lock.unlock();
      take_turns(*work, count);
      lock.lock();
      if (++finished == threads.size()) done.notify_one();
    }
  }

  std::mutex mutex;
  std::condition_variable started;
  std::condition_variable done;
  const std::function<void(std::size_t)>* job = nullptr;
  std::size_t job_count = 0;
  std::atomic<std::size_t> next{0};
  std::uint64_t round = 0;
  std::size_t finished = 0;
  bool stopping = false;
  std::vector<std::thread> threads;
};

void EarlyFlush::start(const Path& root) {
  if (base::io_fault::armed_here()) return;
  if (running_.valid() && running_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  try {
    running_ = std::async(std::launch::async, [root] { (void)base::sync_file_system(root); });
  } catch (const std::system_error&) {
    // Without a thread the batch's own flush does all of it.
  }
}

EarlyFlush::~EarlyFlush() {
  if (running_.valid()) running_.wait();
}

namespace {

std::string unwritten_line(std::string_view title, const VaultError& error, const import::Texts& texts) {
  return texts.titled_save_failed(title, error.describe());
}

}  // namespace

ImportWriter::ImportWriter(const VaultManager& vault, const VaultKeys& keys, base::l10n::Language language,
                           ItemsAlreadyHere& known, ImportJournal* journal)
    : vault_(&vault), keys_(&keys), journal_(journal), texts_(&import::Texts::of(language)), known_(&known) {
  std::error_code ec;
  fast_ = std::filesystem::is_directory(items_dir(vault.root()), ec);
  queued_.reserve(group_size);
}

ImportWriter::~ImportWriter() = default;

VaultResult<void> ImportWriter::add(ItemPayload payload) {
  if (refused_) return std::unexpected(*refused_);
  if (known_->holds(payload)) {
    ++already_in_vault_;
    return {};
  }
  // A project's references are resolved against the vault as it is now.
  if (!fast_ || payload.body.get_if<ProjectBody>() != nullptr) {
    if (journal_ == nullptr) {
      auto created = vault_->edits().create_item(*keys_, std::move(payload));
      if (!created) return std::unexpected(std::move(created.error()));
      return {};
    }
    auto id = journal_->next_id();
    if (!id) return fail_with(id.error());
    auto created = vault_->edits().create_item_with_id(*keys_, *id, std::move(payload));
    if (!created) return std::unexpected(std::move(created.error()));
    return {};
  }
  auto id = base::generate_uuid_v7();
  if (!id) return std::unexpected(random_failure(id.error()));
  Item item;
  item.id = *id;
  item.now = time::now_ms(vault_->clock());
  payload.password_changed_at = item.now;
  item.title = payload.title;
  item.payload = std::move(payload);
  queued_.push_back(std::move(item));
  if (queued_.size() >= group_size) return flush();
  return {};
}

VaultResult<void> ImportWriter::flush() {
  if (refused_) return std::unexpected(*refused_);
  auto written = write_group();
  if (!written) refused_ = written.error();
  return written;
}

VaultResult<void> ImportWriter::fail_with(VaultError error) {
  // A full disk refuses the batch from here on, as for the items' own files.
  {
    VaultManager::ChangeScope scope(*vault_);
    (void)scope.changes().note_outcome(std::unexpected(error));
    scope.keep();
  }
  journal_failure_ = error;
  refused_ = error;
  return std::unexpected(std::move(error));
}

VaultResult<void> ImportWriter::write_group() {
  std::vector<Item> group = std::exchange(queued_, {});
  queued_.reserve(group_size);
  if (group.empty()) return {};
  if (journal_ != nullptr) {
    std::vector<base::Uuid> ids;
    ids.reserve(group.size());
    for (const Item& item : group) ids.push_back(item.id);
    // Unjournaled, no file of the group may be written: the import stops here.
    if (auto noted = journal_->note(ids); !noted) return fail_with(noted.error());
  }
  {
    // Held only while the group is made: the manifest's own signature below takes it again.
    auto guard = vault_->signing_key(*keys_);
    if (!guard) return std::unexpected(guard.error());
    const std::function<void(std::size_t)> write = [&](std::size_t i) {
      group[i].outcome = seal_and_write(group[i], guard->key(), *keys_, vault_->root());
    };
    const std::size_t threads = std::min(thread_count(), group.size());
    if (threads > 1 && !helpers_) helpers_ = std::make_unique<Helpers>(threads - 1);
    if (threads > 1)
      helpers_->run(group.size(), write);
    else
      for (std::size_t i = 0; i < group.size(); ++i) write(i);
  }
  {
    // The files join the batch's steps: a batch taken back removes them.
    VaultManager::ChangeScope scope(*vault_);
    FileChanges& changes = scope.changes();
    for (Item& item : group) {
      if (item.sig_made) changes.note_made(item_sig_path(vault_->root(), item.id));
      if (item.item_made) changes.note_made(item_path(vault_->root(), item.id));
      if (item.outcome && item.large) item.outcome = vault_->write_item_signed(*keys_, item.record, changes);
      // A full disk refuses the batch from here on.
      if (!item.outcome) (void)changes.note_outcome(item.outcome);
    }
    scope.keep();
  }
  early_flush_.start(vault_->root());
  // One save for the whole group: the batch counts its parts in saves.
  bool any = false;
  for (const Item& item : group) {
    if (item.outcome)
      any = true;
    else
      failures_.push_back(unwritten_line(item.title.view(), item.outcome.error(), *texts_));
  }
  if (!any) return {};
  return vault_->change_manifest(*keys_, [&](ManifestPayload& manifest) -> VaultResult<void> {
    // Grown by doubling: a reserve of one group more each time moved every entry for every group.
    if (const std::size_t needed = manifest.items.size() + group.size(); needed > manifest.items.capacity())
      manifest.items.reserve(std::max(needed, 2 * manifest.items.capacity()));
    for (Item& item : group)
      if (item.outcome) manifest.items.push_back(std::move(*item.entry));
    return {};
  });
}

void ImportWriter::amend(ImportResultDto& result) const {
  for (const std::string& line : failures_) {
    if (result.imported > 0) --result.imported;
    result.skip(line);
  }
  result.imported -= std::min(result.imported, already_in_vault_);
}

}  // namespace vault_core::manager
