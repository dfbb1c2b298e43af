/*
 * Runs the password and website checks over one list of items and turns their findings into a
 * scored report. Each check reads the items and returns its own findings, sharing no state with
 * the others; run_checks() appends them in a fixed order, scores the whole list and builds the
 * report from it. A password may be present as text or only as a trace holding a digest and a
 * length, and the helpers at the top hide that difference where they can. Several checks keep
 * views and pointers into the items while they work, so the items must not change during a run.
 */
#include "watchtower_core/checks/checks.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "platform/net/url.hpp"

namespace watchtower_core::checks {

namespace {

// A trace is enough here, so a caller that needs the text must test item.password itself, as
// check_weak() does.
bool has_password(const ScanItem& item) noexcept {
  return (item.password && !item.password->empty()) || item.password_trace;
}

// Call only when has_password() holds: without a trace, the password is dereferenced unchecked.
std::size_t length_of(const ScanItem& item) noexcept {
  return item.password_trace ? item.password_trace->code_points : code_points(item.password->view());
}

// The view borrows the digest's bytes, so the trace must outlive it.
std::string_view digest_view(const PasswordTrace& trace) noexcept {
  return {reinterpret_cast<const char*>(trace.digest.data()), trace.digest.size()};
}

Finding finding(const ScanItem& item, FindingKind kind, Severity severity,
                std::optional<std::int64_t> count = std::nullopt, std::optional<std::string> detail = std::nullopt) {
  return Finding{.title = item.title,
                 .detail = std::move(detail),
                 .item_id = item.item_id,
                 .count = count,
                 .severity = severity,
                 .kind = kind};
}

std::string joined(const std::vector<std::string_view>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// A password shared by thousands of items (one set by an import, say)
// would otherwise give each a detail naming all the others: text quadratic
// in the group. The count stays whole in the finding; the detail names the
// first few others and ends in "…" when there are more.
constexpr std::size_t others_named_at_most = 10;

// Leaves out every entry with the member's item id, not just the member itself, in line with how
// check_reused() counts others.
std::string others_named(const std::vector<const ScanItem*>& group, const ScanItem& member) {
  std::vector<std::string_view> named;
  bool more = false;
  for (const ScanItem* other : group) {
    if (other->item_id == member.item_id) continue;
    // Tested before adding, so the ellipsis appears only if an eleventh other exists: ten others
    // are all named, eleven give ten titles and "…".
    if (named.size() == others_named_at_most) {
      more = true;
      break;
    }
    named.push_back(other->title);
  }
  if (more) named.push_back("…");
  return joined(named, ", ");
}

bool is_local_host(std::string_view host) noexcept {
  // The comparison is exact, so the host must come in lower case and an IPv6 address in brackets.
  // The dot in the suffix keeps a name like "notlocalhost" from matching.
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]" || host.ends_with(".localhost");
}

// Points taken off the score for one finding of warning severity; contribution() scales them for
// the others.
std::uint32_t weight(FindingKind kind) noexcept {
  switch (kind) {
    case FindingKind::weak_password: return 12;
    case FindingKind::reused_password: return 8;
    case FindingKind::pwned_password:
    case FindingKind::exposed_in_ai_chat: return 25;
    case FindingKind::insecure_website: return 3;
    case FindingKind::missing_totp: return 5;
    case FindingKind::expiring_soon: return 4;
    case FindingKind::old_password: return 2;
  }
  return 0;
}

// Halving rounds down: an insecure website has weight 3 and costs 1 as info. A breached password
// costs 25 as a warning and 50 as critical.
std::uint32_t contribution(const Finding& finding) noexcept {
  const std::uint32_t base_weight = weight(finding.kind);
  switch (finding.severity) {
    case Severity::info: return base_weight / 2;
    case Severity::warning: return base_weight;
    case Severity::critical: return base_weight * 2;
  }
  return base_weight;
}

void append(std::vector<Finding>& to, std::vector<Finding> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

// Every byte that does not continue a sequence.
std::uint32_t code_points(std::string_view text) noexcept {
  // Continuation bytes have the top bits 10. In C3 A9 only C3 is counted, so the two bytes make
  // one code point.
  return static_cast<std::uint32_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

std::string_view finding_kind_name(FindingKind kind) noexcept {
  // Indexed by the enumerator's value, so the order must follow the declaration of FindingKind.
  // The modulo keeps an out-of-range value inside the table.
  static constexpr std::array<std::string_view, 8> names = {"weak_password",    "reused_password",   "pwned_password",
                                                            "insecure_website", "missing_totp",      "expiring_soon",
                                                            "old_password",     "exposed_in_ai_chat"};
  return names[static_cast<std::size_t>(kind) % names.size()];
}

std::string_view severity_name(Severity severity) noexcept {
  // Also indexed by value: the order must match the Severity enumerators.
  static constexpr std::array<std::string_view, 3> names = {"info", "warning", "critical"};
  return names[static_cast<std::size_t>(severity) % names.size()];
}

std::vector<Finding> check_weak(const StrengthEstimator& estimate, std::uint8_t max_score,
                                std::span<const ScanItem> items) {
  std::vector<Finding> out;
  for (const ScanItem& item : items) {
    if (!has_password(item)) continue;
    // A traced password is rated before its text goes; without a score it cannot be judged.
    if (!item.strength && !item.password) continue;
    // A score already stored on the item wins, and the estimator runs only when there is none.
    const std::uint8_t score = item.strength ? *item.strength : estimate(*item.password);
    // Both conditions are needed to pass: a password of seven code points is reported however high
    // its score. The finding's count carries the score.
    if (score > max_score && length_of(item) >= 8) continue;
    out.push_back(finding(item, FindingKind::weak_password, Severity::warning, score));
  }
  return out;
}

std::vector<Finding> check_reused(std::span<const ScanItem> items) {
  // Grouped by the password itself, or by its trace (equal under one key):
  // equal passwords are exactly what reuse is. The two kinds of key are
  // grouped apart, so a text can never meet a digest. One table sorted by
  // key, then by place: a map of groups took two blocks of memory for every
  // password, nearly all of them used once.
  struct Keyed {
    // Sorted before the key, so all texts come before all traces. An item that has both is grouped
    // by its trace.
    bool traced = false;
    // Borrows from the item, so no password text is copied into the table.
    std::string_view key;
    std::size_t at = 0;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(items.size());
  for (std::size_t at = 0; at < items.size(); ++at) {
    const ScanItem& item = items[at];
    if (!has_password(item)) continue;
    if (item.password_trace)
      keyed.push_back(Keyed{true, digest_view(*item.password_trace), at});
    else
      keyed.push_back(Keyed{false, item.password->view(), at});
  }
  // Equal keys end up side by side, and the place as last criterion keeps each group in the items'
  // order.
  std::ranges::sort(keyed, [](const Keyed& a, const Keyed& b) {
    return std::tie(a.traced, a.key, a.at) < std::tie(b.traced, b.key, b.at);
  });
  std::vector<Finding> out;
  std::vector<const ScanItem*> group;  // in the items' order
  // Each round handles one run of equal keys and then jumps to its end. For keys A, A, B the first
  // run covers 0 to 2 and the second 2 to 3, which is too short to be reuse.
  for (std::size_t from = 0, to = 0; from < keyed.size(); from = to) {
    for (to = from + 1;
         to < keyed.size() && keyed[to].traced == keyed[from].traced && keyed[to].key == keyed[from].key;)
      ++to;
    if (to - from < 2) continue;
    group.clear();
    for (std::size_t k = from; k < to; ++k) group.push_back(&items[keyed[k].at]);
    // Members of one item (a project's secrets) are not others of each other.
    std::unordered_map<base::Uuid, std::size_t, base::UuidHash> members_of_item;
    for (const ScanItem* member : group) ++members_of_item[member->item_id];
    for (const ScanItem* member : group) {
      // If item P holds the password twice and item Q once, the group has three members: each of
      // P's has one other, and Q's has two.
      const std::size_t others = group.size() - members_of_item[member->item_id];
      // Happens when the whole group belongs to one item; repeats within a single item are not
      // reported.
      if (others == 0) continue;
      out.push_back(finding(*member, FindingKind::reused_password, Severity::warning, static_cast<std::int64_t>(others),
                            others_named(group, *member)));
    }
  }
  // The groups come in no set order: the entries of one item (a project's
  // secrets) are ordered by title, so equal inputs give an equal report.
  std::ranges::stable_sort(out, [](const Finding& a, const Finding& b) {
    return std::tie(a.item_id.bytes, a.title) < std::tie(b.item_id.bytes, b.title);
  });
  return out;
}

bool is_insecure_url(std::string_view text) {
  // Most saved addresses; their scheme is https whether or not the rest parses.
  if (text.starts_with("https://")) return false;
  const auto url = platform::net::Url::parse(text);
  // Text that does not parse as a URL is not reported, nor is any scheme other than http.
  if (!url || url->scheme() != "http") return false;
  const std::string host = url->host();
  // Plain http to this computer itself is exempt, as it does not cross a network.
  return !host.empty() && !is_local_host(host);
}

std::vector<Finding> check_insecure_websites(std::span<const ScanItem> items) {
  std::vector<Finding> out;
  for (const ScanItem& item : items) {
    // One finding covers all insecure addresses of an item. These views borrow from item.urls, and
    // joined() copies them into the detail.
    std::vector<std::string_view> insecure;
    for (const std::string& url : item.urls)
      if (is_insecure_url(url)) insecure.push_back(url);
    if (insecure.empty()) continue;
    out.push_back(finding(item, FindingKind::insecure_website, Severity::info,
                          static_cast<std::int64_t>(insecure.size()), joined(insecure, ", ")));
  }
  return out;
}

std::vector<Finding> check_missing_totp(std::span<const ScanItem> items) {
  std::vector<Finding> out;
  for (const ScanItem& item : items)
    if (item.site_supports_2fa && !item.has_totp)
      out.push_back(finding(item, FindingKind::missing_totp, Severity::info));
  return out;
}

std::vector<Finding> check_expiring(std::int64_t now_ms, std::int64_t default_window_ms,
                                    std::span<const ScanItem> items) {
  std::vector<Finding> out;
  for (const ScanItem& item : items) {
    if (!item.expires_at) continue;
    const std::int64_t remaining = *item.expires_at - now_ms;
    // The item's own window takes precedence over the default. A remaining time equal to the
    // window is reported, and past dates go on to the expired branch.
    if (remaining > item.expiry_window_ms.value_or(default_window_ms)) continue;
    if (remaining <= 0) {
      Finding expired = finding(item, FindingKind::expiring_soon, Severity::info);
      // An expired item is told by this flag and has no count, as there are no days left to give.
      expired.expired = true;
      out.push_back(std::move(expired));
    } else {
      // Rounds up to whole days: one millisecond left is 1 day, exactly day_ms is 1, and one
      // millisecond more is 2.
      out.push_back(finding(item, FindingKind::expiring_soon, Severity::info, (remaining + day_ms - 1) / day_ms));
    }
  }
  return out;
}

std::vector<Finding> check_old_passwords(std::int64_t now_ms, std::int64_t min_age_ms,
                                         std::span<const ScanItem> items) {
  std::vector<Finding> out;
  for (const ScanItem& item : items) {
    // A change time of 0 is taken as unknown; without this test the age would be counted from time
    // zero and such an item would look very old.
    if (!has_password(item) || item.password_changed_at == 0) continue;
    const std::int64_t age = now_ms - item.password_changed_at;
    if (age < min_age_ms) continue;
    // The count is in full years of 365 days, rounded down: 800 days give 2.
    out.push_back(finding(item, FindingKind::old_password, Severity::info, age / (365 * day_ms)));
  }
  return out;
}

std::uint32_t score_of(std::span<const Finding> findings) noexcept {
  std::uint32_t sum = 0;
  for (const Finding& f : findings) {
    const std::uint32_t add = contribution(f);
    // Compares against the room left, because the addition itself could wrap around, and a wrapped
    // sum could give a long list of findings a good score.
    sum = add > std::numeric_limits<std::uint32_t>::max() - sum ? std::numeric_limits<std::uint32_t>::max() : sum + add;
  }
  // Two reused-password warnings and one critical breach cost 8 + 8 + 50 = 66 and leave 34. From
  // 100 points up the score stays at 0.
  return sum <= 100 ? 100 - sum : 0;
}

ScanReport build_report(std::uint32_t score, std::vector<Finding> findings, std::int64_t now_ms) {
  ScanReport report;
  // The counts and the total must be taken before findings is moved into the report below.
  for (const Finding& f : findings) ++report.counts[f.kind];
  report.total_findings = static_cast<std::uint32_t>(findings.size());
  report.score = score;
  report.scanned_at_ms = now_ms;
  report.findings = std::move(findings);
  return report;
}

std::expected<ScanReport, WatchtowerError> run_checks(CheckInputs inputs) {
  // Findings handed in by the caller come first in the report and lower the score like the rest.
  std::vector<Finding> findings = std::move(inputs.initial_findings);
  append(findings, check_weak(inputs.estimate, max_weak_score, inputs.items));
  append(findings, check_reused(inputs.items));
  // The clock is not set here, so the budget runs on the config's default system clock.
  const breached::BreachConfig config{.fetcher = inputs.breach_fetcher,
                                      .cache = inputs.breach_cache,
                                      .critical_threshold = 100,
                                      .max_threads = 8,
                                      .time_budget = inputs.breach_budget,
                                      .stopped = inputs.stopped};
  breached::BreachOutcome breaches = breached::check_breached(config, inputs.items);
  // Only the findings are moved out; breaches.incomplete is still read below.
  append(findings, std::move(breaches.findings));
  append(findings, check_insecure_websites(inputs.items));
  append(findings, check_missing_totp(inputs.items));
  append(findings, check_expiring(inputs.now_ms, default_expiry_window_ms, inputs.items));
  append(findings, check_old_passwords(inputs.now_ms, old_password_age_ms, inputs.items));
  // Computed on its own line before the call that moves findings away.
  const std::uint32_t score = score_of(findings);
  ScanReport report = build_report(score, std::move(findings), inputs.now_ms);
  // A breach pass that could not finish does not fail the scan: the other findings stand, the
  // report carries this flag, and the score covers only what was found.
  report.breach_check_incomplete = breaches.incomplete;
  return report;
}

}  // namespace watchtower_core::checks
