/*
 * Turns items that carry a password text into breach findings. Each password is hashed and first
 * looked up in the cache by its full digest; the misses are reduced to distinct prefixes, which a
 * short-lived set of threads fetches. Once these threads have joined, the calling thread matches
 * every miss against the fetched bodies, fills the cache and adds findings. Failures never stop
 * the pass: they set a flag that ends up in the outcome.
 */
#include "watchtower_core/checks/breached.hpp"

#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <deque>
#include <map>
#include <thread>
#include <unordered_set>

namespace watchtower_core::checks::breached {

namespace {

// The two lengths add up to the 40 hex digits of a SHA-1 digest, so a digest splits into them with
// nothing left over.
constexpr std::size_t prefix_length = 5;
constexpr std::size_t suffix_length = 35;

bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) noexcept {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

char ascii_upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  // The sizes are compared first because std::equal is given no end for b and would otherwise read
  // past it.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

std::expected<std::uint64_t, WatchtowerError> parse_count(std::string_view text) {
  std::string_view digits = trimmed(text);
  // std::from_chars takes no leading plus, so one is removed here. A minus is refused for an
  // unsigned target, so "-1" is an error.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::uint64_t count = 0;
  const auto* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, count);
  // Demanding that parsing stops at the end rejects trailing text such as "12x". A lone "+" is
  // empty by now and gets the empty-string message.
  if (digits.empty() || error != std::errc() || stop != end) {
    const char* why = error == std::errc::result_out_of_range ? "number too large to fit in target type"
                                                              : "invalid digit found in string";
    if (digits.empty()) why = "cannot parse integer from empty string";
    return std::unexpected(WatchtowerError{WatchtowerError::Kind::hibp_parse, why});
  }
  return count;
}

// One password whose range is fetched: where its finding would go.
struct Lookup {
  std::string prefix;
  std::string suffix;
  // Points into the caller's span, which must stay alive until the findings are built.
  const ScanItem* item = nullptr;
};

Finding breach_finding(const ScanItem& item, std::uint64_t count, std::uint64_t critical_threshold) {
  return Finding{
      .title = item.title,
      .detail = std::nullopt,
      .item_id = item.item_id,
      .count = static_cast<std::int64_t>(count),
      .severity = count < critical_threshold ? Severity::warning : Severity::critical,
      .kind = FindingKind::pwned_password,
  };
}

// An item that has only a password trace is passed over, since the digest looked up here is made
// from the text.
bool has_password(const ScanItem& item) noexcept { return item.password && !item.password->empty(); }

// The emptiness test comes first because calling an empty std::function throws.
bool stopped(const BreachConfig& config) { return config.stopped && config.stopped(); }

// The fetching phase: a queue of prefixes, a map of bodies, each behind its
// own mutex and never both held.
class RangeFetch {
 public:
  RangeFetch(const BreachConfig& config, const std::vector<std::string>& prefixes)
      : config_(config), queue_(prefixes.begin(), prefixes.end()) {}

  void run() {
    // The deadline is fixed once, before any thread starts, so all workers share one budget.
    const base::BootTime deadline = config_.clock.boot_now() + config_.time_budget;
    const std::uint64_t wanted = std::max<std::uint64_t>(config_.max_threads, 1);
    // No more threads than prefixes: three prefixes with eight threads allowed start three.
    const std::size_t workers = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, queue_.size()));
    // The jthreads join when this vector is destroyed, so run() returns only after every worker
    // has finished.
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) threads.emplace_back([this, deadline] { work(deadline); });
  }

  bool incomplete() const noexcept { return incomplete_.load(); }
  // Reads without the mutex, so call it only after run() has returned and no worker can still
  // write.
  const std::map<std::string, std::string>& bodies() const noexcept { return bodies_; }

 private:
  std::optional<std::string> next_prefix() {
    std::lock_guard hold(queue_mutex_);
    if (queue_.empty()) return std::nullopt;
    std::string prefix = std::move(queue_.front());
    queue_.pop_front();
    return prefix;
  }

  void work(base::BootTime deadline) {
    while (auto prefix = next_prefix()) {
      // Tested after a prefix is taken, so a queue that was emptied in time does not count as
      // incomplete, while a prefix taken too late does. A fetch already under way is not
      // interrupted by this test.
      if (config_.clock.boot_now() >= deadline || stopped(config_)) {
        incomplete_ = true;
        return;
      }
      auto body = config_.fetcher.fetch_range(*prefix);
      if (!body) {
        // The failed prefix gets no body and is not retried; the worker goes on with the next one.
        incomplete_ = true;
        continue;
      }
      // Locked only after the fetch, so the slow requests run side by side.
      std::lock_guard hold(bodies_mutex_);
      bodies_.insert_or_assign(std::move(*prefix), std::move(*body));
    }
  }

  const BreachConfig& config_;
  std::mutex queue_mutex_;
  std::deque<std::string> queue_;
  std::mutex bodies_mutex_;
  std::map<std::string, std::string> bodies_;
  std::atomic<bool> incomplete_{false};
};

}  // namespace

std::expected<std::string, WatchtowerError> OfflineRangeFetcher::fetch_range(std::string_view /*prefix*/) const {
  return std::string();
}

std::optional<std::uint64_t> BreachCache::fresh_count(const std::string& digest) const {
  std::lock_guard hold(mutex_);
  const auto found = entries_.find(digest);
  if (found == entries_.end()) return std::nullopt;
  const auto age = clock_.boot_now().since_boot - found->second.checked_at.since_boot;
  // An entry exactly as old as the time to live is already stale. It is not erased here; it stays,
  // and counts in size(), until store() replaces it or clear() runs.
  if (age >= ttl_) return std::nullopt;
  return found->second.count;
}

void BreachCache::store(std::string digest, std::uint64_t count) {
  const base::BootTime now = clock_.boot_now();
  std::lock_guard hold(mutex_);
  // Storing a known digest again replaces its count and restarts its age.
  entries_.insert_or_assign(std::move(digest), Entry{now, count});
}

void BreachCache::clear() {
  std::lock_guard hold(mutex_);
  entries_.clear();
}

std::size_t BreachCache::size() const {
  std::lock_guard hold(mutex_);
  return entries_.size();
}

std::string digest_hex(std::string_view password) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(password.data()), password.size(), digest);
  // Upper case matters: cache keys and prefixes are compared exactly, and only the suffix
  // comparison ignores case.
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * SHA_DIGEST_LENGTH);
  for (unsigned char byte : digest) {
    out.push_back(hex[byte >> 4]);
    out.push_back(hex[byte & 0x0f]);
  }
  return out;
}

std::expected<std::uint64_t, WatchtowerError> count_in_range(std::string_view body, std::string_view suffix) {
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    // Without a newline, end is npos and the rest of the body is the line. Trimming also removes
    // the carriage return of a CRLF ending.
    std::string_view line = trimmed(body.substr(0, end));
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    const std::size_t colon = line.find(':');
    const std::string_view left = line.substr(0, colon);
    if (left.size() != suffix_length || !equal_ignoring_ascii_case(left, suffix)) continue;
    // A matching suffix with no colon counts as not breached rather than as an error.
    if (colon == std::string_view::npos) return 0;
    // The first matching line decides, even if its count cannot be parsed.
    return parse_count(line.substr(colon + 1));
  }
  return 0;
}

BreachOutcome check_breached(const BreachConfig& config, std::span<const ScanItem> items) {
  BreachOutcome outcome;
  // Every range would come back empty and nothing is cached: the outcome is known.
  if (config.fetcher.answers_nothing() && config.cache == nullptr) return outcome;
  std::vector<std::string> prefixes;
  std::unordered_set<std::string> seen_prefixes;
  std::vector<Lookup> lookups;
  for (const ScanItem& item : items) {
    if (!has_password(item)) continue;
    std::string digest = digest_hex(item.password->view());
    if (config.cache != nullptr) {
      if (auto cached = config.cache->fresh_count(digest)) {
        // A cached zero is a hit too: it gives no finding but still saves the fetch.
        if (*cached > 0) outcome.findings.push_back(breach_finding(item, *cached, config.critical_threshold));
        continue;
      }
    }
    std::string prefix = digest.substr(0, prefix_length);
    // Two items with the same prefix share one fetch but keep a lookup each, so both can get a
    // finding.
    if (seen_prefixes.insert(prefix).second) prefixes.push_back(prefix);
    lookups.push_back(Lookup{std::move(prefix), digest.substr(prefix_length), &item});
  }
  if (prefixes.empty()) return outcome;

  RangeFetch fetch(config, prefixes);
  fetch.run();
  outcome.incomplete = fetch.incomplete();
  // Findings from cache hits are still returned after a stop, but fetched bodies are neither read
  // nor cached.
  if (stopped(config)) {
    outcome.incomplete = true;
    return outcome;
  }
  for (const Lookup& lookup : lookups) {
    const auto body = fetch.bodies().find(lookup.prefix);
    // No body means the fetch failed or was not made, and the workers have already marked that as
    // incomplete.
    if (body == fetch.bodies().end()) continue;
    const auto count = count_in_range(body->second, lookup.suffix);
    if (!count) {
      outcome.incomplete = true;
      continue;
    }
    // Stored before the test for zero, so clean passwords are remembered too. Prefix and suffix
    // joined again are the full digest that fresh_count() is asked for.
    if (config.cache != nullptr) config.cache->store(lookup.prefix + lookup.suffix, *count);
    if (*count > 0) outcome.findings.push_back(breach_finding(*lookup.item, *count, config.critical_threshold));
  }
  return outcome;
}

}  // namespace watchtower_core::checks::breached
