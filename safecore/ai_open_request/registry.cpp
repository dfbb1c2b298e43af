/*
 * Keeps the AI requests in one vector under a mutex and moves them between pending, resolving,
 * decided and expired. Lookups and most changes first sweep overdue records, then act, and report
 * the expiries once the lock is dropped. Callers get copies, so a later step names its record by
 * id and looks it up again. A decision runs begin_resolving and then finish_decided or put_back,
 * while threads in await sleep on a condition variable that admissions, decisions and expiries
 * notify. An open request is admitted held, and claim_next_for_ui passes over it until release.
 */
#include "safecore/ai_open_request/registry.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "base/log.hpp"
#include "safecore/ai_open_request/siphash.hpp"
#include "safecore/attention/user_attention.hpp"

namespace safecore::ai_open_request {

namespace {

// Bounds each sleep in await, because time running out notifies nobody until some thread runs a
// sweep.
constexpr auto max_wait_slice = std::chrono::milliseconds(500);

// A client's name as one log line shows it: no line breaks or other controls.
std::string loggable(std::string_view text) {
  std::string out(text);
  // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be negative
  // there, compare below 0x20 and turn into '?'.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

// What the desktop's log says of every request parked for the user: which
// client asks what kind of thing, never what it asks for.
void log_queued(const Admission& admission, std::string_view kind, std::string_view client, bool verified) {
  if (admission.refused) return;
  base::log_line(fmt::format("[Orbalen] AI request {} ({}) from {}{} queued for the user's decision", admission.id,
                             kind, loggable(client), verified ? "" : " (unverified)"));
}

// Age counts from creation, not from the decision: a decided record created at 0 goes in the first
// sweep from 1,200,000 ms on. An expired duplicate does not count as finished, since
// claim_next_for_ui still offers it, and a resolving record is kept whatever its age.
bool purgeable(const AiRequestRecord& r, std::int64_t now) {
  const bool finished = r.state == AiRequestState::decided || (r.state == AiRequestState::expired && r.is_open());
  return finished && now - r.created_at >= purge_age_ms;
}

}  // namespace

AiRequestRegistry::AiRequestRegistry(const base::Clock& clock, ExpiredSink on_expired)
    : clock_(clock), on_expired_(std::move(on_expired)) {}

// Copies of the newly expired are taken before the purge, so a record that expires and is purged
// in the same sweep is still reported. Resolving records are left alone, so a decision under way
// is not expired beneath its caller.
std::vector<AiRequestRecord> AiRequestRegistry::sweep_locked(std::int64_t now) {
  std::vector<AiRequestRecord> expired;
  for (auto& r : records_) {
    if (r.state == AiRequestState::pending && r.expires && r.expires_at <= now) {
      r.state = AiRequestState::expired;
      expired.push_back(r);
    }
  }
  std::erase_if(records_, [now](const AiRequestRecord& r) { return purgeable(r, now); });
  return expired;
}

// Called with the mutex released, so a slow sink does not hold up other operations. Waiters are
// woken before the sink runs.
void AiRequestRegistry::report_expired(std::vector<AiRequestRecord> expired) {
  if (expired.empty()) return;
  changed_.notify_all();
  if (on_expired_) on_expired_(expired);
}

// The pointer leads into records_: it holds only under the mutex and until a record is appended or
// erased.
AiRequestRecord* AiRequestRegistry::record_locked(std::uint64_t id) {
  auto it = std::ranges::find(records_, id, &AiRequestRecord::id);
  return it == records_.end() ? nullptr : &*it;
}

// Every public operation: lock, sweep, act, unlock, then report expiries.
template <class Body>
auto AiRequestRegistry::with_sweep(Body&& body) {
  std::vector<AiRequestRecord> swept;
  // The lambda's scope ends the lock before expiries are reported. What body returns is used after
  // that, so it must be a copy and not a pointer into records_.
  auto result = [&] {
    lock::MutexLock lock(mutex_);
    swept = sweep_locked(clock_.unix_ms());
    return body();
  }();
  report_expired(std::move(swept));
  return result;
}

// Finds the oldest record with this fingerprint in whatever state it is, so the caller has to look
// at the state itself.
std::optional<AiRequestRecord> AiRequestRegistry::find_by_fingerprint(std::uint64_t fingerprint) {
  return with_sweep([&]() REQUIRES(mutex_) {
    auto it = std::ranges::find(records_, fingerprint, &AiRequestRecord::fingerprint);
    return it == records_.end() ? std::nullopt : std::optional(*it);
  });
}

std::optional<AiRequestRecord> AiRequestRegistry::find_by_id(std::uint64_t id) {
  return with_sweep([&]() REQUIRES(mutex_) {
    const AiRequestRecord* r = record_locked(id);
    return r ? std::optional(*r) : std::nullopt;
  });
}

std::optional<AiRequestRecord> AiRequestRegistry::find_by_relay_id(std::string_view relay_id) {
  return with_sweep([&]() REQUIRES(mutex_) {
    // Compared as a filled optional, so records without a relay id do not match, not even when
    // relay_id is empty.
    auto it = std::ranges::find(records_, std::optional<std::string>(relay_id), &AiRequestRecord::relay_id);
    return it == records_.end() ? std::nullopt : std::optional(*it);
  });
}

std::optional<AiRequestRecord> AiRequestRegistry::latest_waiting_for_client(std::string_view client, bool verified) {
  return with_sweep([&]() REQUIRES(mutex_) {
    // Records are appended in order of admission, so the first match from the back is the newest.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
      if (it->waiting() && it->client == client && it->verified == verified) return std::optional(*it);
    }
    return std::optional<AiRequestRecord>{};
  });
}

// Resolving records count as well as pending ones. A client with three waiting is refused a
// fourth; the same name verified and unverified has two separate allowances, but both draw on the
// total of 20.
bool AiRequestRegistry::too_many_waiting_locked(std::string_view client, bool verified) const {
  std::size_t total = 0;
  std::size_t same_client = 0;
  for (const auto& r : records_) {
    if (!r.waiting()) continue;
    ++total;
    if (r.client == client && r.verified == verified) ++same_client;
  }
  return total >= max_waiting_total || same_client >= max_waiting_per_client;
}

AiRequestRecord& AiRequestRegistry::append_locked(AiRequestRecord record) {
  // Ids start at 1, because 0 stands for no record in an Admission: next_id_ 0 gives id 1 and
  // leaves next_id_ at 2.
  record.id = std::max<std::uint64_t>(next_id_, 1);
  next_id_ = record.id + 1;
  record.created_at = clock_.unix_ms();
  // Filled in even for records that do not expire; the sweep and put_back test the expires flag
  // first.
  record.expires_at = record.created_at + request_lifetime_ms;
  auto& appended = records_.emplace_back(std::move(record));
  attention::user_attention().raise();
  return appended;
}

Admission AiRequestRegistry::admit_open_request(std::uint64_t fingerprint, std::string client, bool verified,
                                                std::optional<std::string> term, OpenPayload payload) {
  std::vector<AiRequestRecord> swept;
  Admission admission{true, 0};
  // Kept for the log line, since client is moved into the record before that is written.
  const std::string asker = client;
  {
    lock::MutexLock lock(mutex_);
    swept = sweep_locked(clock_.unix_ms());
    if (!too_many_waiting_locked(client, verified)) {
      AiRequestRecord record;
      record.fingerprint = fingerprint;
      record.client = std::move(client);
      record.verified = verified;
      record.term = std::move(term);
      record.payload = std::move(payload);
      record.held = true;
      admission = {false, append_locked(std::move(record)).id};
    }
  }
  if (!admission.refused) changed_.notify_all();
  log_queued(admission, "open", asker, verified);
  report_expired(std::move(swept));
  return admission;
}

// A save from the inbox bypasses the waiting limits and does not expire. If a record with its
// stash_key exists, in any state, that record's id is returned and nothing is appended.
Admission AiRequestRegistry::admit_duplicate_request(DuplicateAdmission input) {
  std::vector<AiRequestRecord> swept;
  Admission admission{true, 0};
  bool added = false;
  const std::string asker = input.client;
  const bool verified = input.verified;
  {
    lock::MutexLock lock(mutex_);
    swept = sweep_locked(clock_.unix_ms());
    // A reference into input.payload, so it must not be read after the payload is moved into the
    // record.
    const auto& key = input.payload.stash_key;
    if (input.from_inbox && key) {
      for (const auto& r : records_) {
        const auto* dup = std::get_if<DuplicatePayload>(&r.payload);
        if (dup && dup->stash_key == key) admission = {false, r.id};
      }
    }
    const bool allowed = input.from_inbox || !too_many_waiting_locked(input.client, input.verified);
    if (admission.id == 0 && allowed) {
      AiRequestRecord record;
      record.fingerprint = input.fingerprint;
      record.client = std::move(input.client);
      record.verified = input.verified;
      record.term = std::move(input.term);
      record.payload = std::move(input.payload);
      record.expires = !input.from_inbox;
      admission = {false, append_locked(std::move(record)).id};
      added = true;
    }
  }
  if (!admission.refused) changed_.notify_all();
  // Tests added and not just refused: an inbox save met again is admitted too, but was logged when
  // its record was made.
  if (added) log_queued(admission, "duplicate", asker, verified);
  report_expired(std::move(swept));
  return admission;
}

void AiRequestRegistry::mark_routed_to_phone(std::uint64_t id, std::string relay_id) {
  (void)with_sweep([&]() REQUIRES(mutex_) {
    if (AiRequestRecord* r = record_locked(id)) {
      r->relay_id = std::move(relay_id);
      // Keeps claim_next_for_ui from offering the request on the desktop while the phone has it.
      r->claimed = true;
      r->channel = "phone";
    }
    // with_sweep stores the body's result in a variable, so the body cannot return void.
    return true;
  });
}

void AiRequestRegistry::return_to_desktop(std::string_view relay_id) {
  {
    std::vector<AiRequestRecord> swept;
    {
      lock::MutexLock lock(mutex_);
      swept = sweep_locked(clock_.unix_ms());
      auto it = std::ranges::find(records_, std::optional<std::string>(relay_id), &AiRequestRecord::relay_id);
      if (it != records_.end()) {
        // From here find_by_relay_id no longer finds the record, and route_to_phone can hand it
        // over anew once it is pending and unclaimed.
        it->relay_id.reset();
        it->channel = "desktop";
        if (it->state != AiRequestState::decided) it->claimed = false;
      }
    }
    report_expired(std::move(swept));
  }
  changed_.notify_all();
  // Handed back to be asked here: the window's poll must look again.
  attention::user_attention().raise();
}

void AiRequestRegistry::release(std::uint64_t id) {
  {
    lock::MutexLock lock(mutex_);
    if (AiRequestRecord* r = record_locked(id)) r->held = false;
  }
  changed_.notify_all();
  // The window's poll that the admission woke may have come and gone while
  // the request was held: it is offered only now, so the poll looks again.
  attention::user_attention().raise();
}

// The oldest match goes first. Choosing and claiming under one lock keeps two polls from getting
// the same record; put_back or return_to_desktop frees it again.
std::optional<AiRequestRecord> AiRequestRegistry::claim_next_for_ui() {
  return with_sweep([&]() REQUIRES(mutex_) {
    for (auto& r : records_) {
      const bool offered = r.state == AiRequestState::pending || (r.state == AiRequestState::expired && !r.is_open());
      if (r.claimed || r.held || !offered) continue;
      r.claimed = true;
      return std::optional(r);
    }
    return std::optional<AiRequestRecord>{};
  });
}

bool AiRequestRegistry::begin_resolving(std::uint64_t id) {
  return with_sweep([&]() REQUIRES(mutex_) {
    AiRequestRecord* r = record_locked(id);
    // Test and change happen under one lock, so of two deciders for the same id one gets true and
    // the other false. A pending record whose time just ran out is turned to expired by the sweep
    // before this and is still accepted.
    if (!r || (r->state != AiRequestState::pending && r->state != AiRequestState::expired)) return false;
    r->state = AiRequestState::resolving;
    return true;
  });
}

// Does not check the state, so the caller must have had true from begin_resolving. State and
// outcome change under one lock, so await cannot return a decided record without its outcome. An
// id removed or cleared meanwhile is ignored.
void AiRequestRegistry::finish_decided(std::uint64_t id, AiRequestOutcome outcome) {
  {
    lock::MutexLock lock(mutex_);
    if (AiRequestRecord* r = record_locked(id)) {
      r->state = AiRequestState::decided;
      r->outcome = std::move(outcome);
    }
  }
  changed_.notify_all();
}

void AiRequestRegistry::put_back(std::uint64_t id) {
  {
    lock::MutexLock lock(mutex_);
    if (AiRequestRecord* r = record_locked(id)) {
      // Sweeps skip a resolving record, so its time may have run out unnoticed. The limit is
      // inclusive as in the sweep: created at 0, it has lapsed at exactly 600,000 ms.
      const bool lapsed = r->expires && r->expires_at <= clock_.unix_ms();
      r->state = lapsed ? AiRequestState::expired : AiRequestState::pending;
      r->claimed = false;
    }
  }
  changed_.notify_all();
  // Offered to the window again.
  attention::user_attention().raise();
}

// Wakes nobody; a thread in await for this id finds the record gone when its current wait slice
// ends at the latest.
void AiRequestRegistry::remove(std::uint64_t id) {
  lock::MutexLock lock(mutex_);
  std::erase_if(records_, [id](const AiRequestRecord& r) { return r.id == id; });
}

void AiRequestRegistry::clear() {
  {
    lock::MutexLock lock(mutex_);
    records_.clear();
  }
  changed_.notify_all();
}

std::optional<AiRequestRecord> AiRequestRegistry::await(std::uint64_t id, base::BootTime deadline) {
  lock::MutexLock lock(mutex_);
  for (;;) {
    auto swept = sweep_locked(clock_.unix_ms());
    if (!swept.empty()) {
      lock.unlock();
      report_expired(std::move(swept));
      lock.lock();
      // Other threads may have changed or erased the record while the lock was open, so everything
      // is looked up afresh.
      continue;
    }
    const AiRequestRecord* r = record_locked(id);
    if (!r || !r->waiting()) return r ? std::optional(*r) : std::nullopt;
    const auto now = clock_.boot_now();
    // On a timeout the record comes back still pending or resolving; the caller tells it from a
    // decision by the state.
    if (now >= deadline) return *r;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.since_boot - now.since_boot);
    // With 1,800 ms left this sleeps 500 ms at most, then sweeps and checks again. A spurious wake
    // costs one more pass.
    changed_.wait_for(lock.native(), std::min<std::chrono::milliseconds>(left, max_wait_slice));
  }
}

std::string caller_key(std::string_view client, bool verified) {
  if (verified) return std::string(client);
  // An unverified "abc" becomes NUL, "unverified", NUL, "abc", 15 bytes in all. The first NUL is
  // made by count because the literal "\0" would convert to an empty string.
  std::string key(1, '\0');
  key += "unverified";
  key += '\0';
  key += client;
  return key;
}

// The 0xFF after each piece keeps the boundaries in the hash: "ab", "c" and "a", "bc" give
// different input. That byte does not occur in valid UTF-8, so such texts cannot imitate a
// boundary. The order of the texts matters.
std::uint64_t request_fingerprint(std::string_view caller_key, const std::vector<std::string>& texts) {
  std::string input(caller_key);
  input += '\xff';
  for (const auto& text : texts) {
    input += text;
    input += '\xff';
  }
  return siphash13(SipKey{}, {reinterpret_cast<const std::uint8_t*>(input.data()), input.size()});
}

std::string request_id_text(const AiRequestRecord& record) { return fmt::format("request:{}", record.id); }

}  // namespace safecore::ai_open_request
