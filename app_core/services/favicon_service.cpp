/*
 * Finds the icon of a web site from a host name or address and hands it back as PNG bytes. A
 * request is first answered from memory; otherwise it joins or starts a lookup, and a limited
 * number of those run at a time on worker threads. A lookup tries the disk cache, the icons the
 * site declares or keeps at usual paths, hosts it redirects to, related hosts and finally a .com
 * namesake, then stores the outcome, a miss included. The memory list, index and queue belong to
 * the service, whereas workers touch only the shared block, which they keep alive themselves.
 */
#include "app_core/services/favicon_service.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "app_core/text/ui_regex.hpp"
#include "base/atomic_file.hpp"
#include "base/encoding.hpp"
#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "platform/net/url.hpp"

namespace app_core::services {

namespace fs = std::filesystem;

namespace favicon_lookup {

// declared_icons() asks for the start page with this agent and with the phone one, and merges the
// icons found in both replies.
constexpr std::string_view desktop_agent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Safari/537.36";
constexpr std::string_view phone_agent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/18.0 Mobile/15E148 Safari/604.1";
constexpr std::size_t max_body = 2 * 1024 * 1024;
// An icon this large ends the search at once; a smaller one is kept as the best so far while other
// places are tried.
constexpr int enough_px = 120;
constexpr std::size_t most_ranked_urls = 5;
constexpr std::size_t most_redirect_hosts = 3;
constexpr int most_redirect_hops = 6;
// The tilde can't occur in a host that extract_host() accepts, so a marker's file name can't
// collide with that of an icon.
constexpr std::string_view miss_suffix = "~miss";

// Entries aren't removed and each pattern sits behind its own pointer, so the returned reference
// stays valid after the lock is released and the map grows. The compile result is used unchecked:
// pass only fixed, valid patterns.
const text::UiRegex& regex(std::string_view pattern, bool ignore_case) {
  // Patterns are few and fixed; each compiled once.
  static std::mutex mutex;
  static std::map<std::pair<std::string, bool>, std::unique_ptr<text::UiRegex>> compiled;
  std::lock_guard hold(mutex);
  auto& slot = compiled[{std::string(pattern), ignore_case}];
  if (!slot) slot = std::make_unique<text::UiRegex>(*text::UiRegex::compile(pattern, ignore_case));
  return *slot;
}

// Every match's groups, left to right (patterns without lookbehind).
std::vector<std::vector<std::string>> all_matches(const text::UiRegex& pattern, std::string_view text) {
  std::vector<std::vector<std::string>> out;
  // Each search runs on the text left after the previous match, which is why a pattern can't look
  // back past that point.
  std::size_t from = 0;
  while (from <= text.size()) {
    const auto rest = text.substr(from);
    auto match = pattern.first_match(rest);
    // An empty match wouldn't move the position forward, so it ends the loop.
    if (!match || (*match)[0].empty()) break;
    const std::size_t at = rest.find((*match)[0]);
    if (at == std::string_view::npos) break;
    from += at + (*match)[0].size();
    out.push_back(std::move(*match));
  }
  return out;
}

using platform::net::Url;

// Addresses from pages and redirects may carry spaces or letters beyond
// ASCII in their paths.
std::optional<Url> parse(std::string_view text) {
  auto url = Url::parse(text, Url::Reading::page_text);
  if (!url) return std::nullopt;
  return std::move(*url);
}

// `reference` against `base`; data addresses stand as they are.
std::optional<std::string> resolve(std::string_view base, std::string_view reference) {
  // Inline icons need no base address, so they come back before the base is parsed and work even
  // if that would fail.
  if (base::ascii_lower(reference.substr(0, 5)) == "data:") return std::string(reference);
  const auto url = parse(base);
  if (!url) return std::nullopt;
  const auto resolved = url->resolve(reference);
  if (!resolved) return std::nullopt;
  return resolved->text();
}

// Whether the authority of an address is written in ASCII only: a name
// written beyond it is no name the icon cache can hold.
bool ascii_authority(std::string_view address) {
  const auto separator = address.find("://");
  const auto rest = separator == std::string_view::npos ? address : address.substr(separator + 3);
  const auto authority = rest.substr(0, rest.find_first_of("/?#"));
  return std::ranges::all_of(authority, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The pieces are views into the caller's text and must not outlive it. There is at least one
// piece, even for an empty host, so taking the first is allowed.
std::vector<std::string_view> labels(std::string_view host) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const auto dot = host.find('.', start);
    out.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

// Joins the last labels again: a, b, c with count 2 gives "b.c". The count must not exceed the
// number of parts, or the unsigned start index wraps around.
std::string join_last(const std::vector<std::string_view>& parts, std::size_t count) {
  std::string out;
// GCC 12 false positive: it assumes an impossible string length when a literal is prepended.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  for (std::size_t i = parts.size() - count; i < parts.size(); ++i)
    out += (out.empty() ? "" : ".") + std::string(parts[i]);
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  return out;
}

// The name a site goes by, without subdomains or ending: "img.shop.co.uk" gives "shop".
std::optional<std::string> brand_label(std::string_view host) {
  auto domain = HttpFaviconService::registrable_domain(host);
  if (!domain) return std::nullopt;
  return std::string(labels(*domain)[0]);
}

// A data address's content: base64 or percent-encoded.
std::optional<Bytes> data_url_bytes(std::string_view url) {
  const auto comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string head = base::ascii_lower(url.substr(0, comma));
  const std::string_view payload = url.substr(comma + 1);
  if (head.ends_with(";base64")) {
    // White space is dropped and missing padding added, because the decoder is asked for the
    // padded form: "QUJDRA" becomes "QUJDRA==".
    std::string compact;
    for (char c : payload)
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') compact.push_back(c);
    while (compact.size() % 4 != 0) compact.push_back('=');
    auto decoded = base::base64_decode(compact, base::Base64Form::standard_padded);
    if (!decoded) return std::nullopt;
    return Bytes(decoded->begin(), decoded->end());
  }
  Bytes out;
  for (std::size_t i = 0; i < payload.size(); ++i) {
    // "%41" becomes the byte 65. A percent sign without two hex digits after it is kept as an
    // ordinary character.
    if (payload[i] == '%' && i + 2 < payload.size() && std::isxdigit(static_cast<unsigned char>(payload[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(payload[i + 2]))) {
      out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(payload.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(static_cast<std::uint8_t>(payload[i]));
    }
  }
  return out;
}

}  // namespace favicon_lookup

// What the worker threads share with the service.
struct HttpFaviconService::Shared {
  // http is built from options.policy after the parameter has been moved into options, so options
  // must stay declared before http.
  Shared(FaviconOptions o, const base::Clock& c) : options(std::move(o)), http(options.policy), clock(c) {}
  FaviconOptions options;
  FaviconHttp http;
  // Held by reference, so the clock has to outlive the service and also a lookup still running
  // after the service is gone.
  const base::Clock& clock;
  // Guards cache_dir, which parallel lookups may try to fill at the same moment.
  std::mutex cache_mutex;
  std::optional<fs::path> cache_dir;

  std::optional<fs::path> resolve_cache_dir();
};

std::optional<fs::path> HttpFaviconService::Shared::resolve_cache_dir() {
  std::lock_guard hold(cache_mutex);
  // Only success is remembered. After a failure the field stays empty, and the next lookup tries
  // to create the folder again.
  if (cache_dir) return cache_dir;
  if (!options.cache_root) return std::nullopt;
  const fs::path favicons = *options.cache_root / "favicons";
  const fs::path current = favicons / "v8";
  std::error_code error;
  fs::create_directories(current, error);
  if (error || !fs::is_directory(current, error)) return std::nullopt;
  cache_dir = current;
  // Older layouts go.
  for (const auto& entry : fs::directory_iterator(favicons, error)) {
    // This name must match the folder chosen above; were only one of them changed, the loop would
    // delete the cache in use.
    if (entry.path().filename() == "v8") continue;
    // A leftover that can't be removed doesn't matter, so its error is kept apart and dropped.
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
  return cache_dir;
}

namespace favicon_lookup {

struct Icon {
  Bytes bytes;
  int px = 0;
};

// The start pages' bodies of one lookup.
struct PageInfo {
  std::mutex mutex;
  std::vector<std::string> bodies;
  void add(std::string body) {
    std::lock_guard hold(mutex);
    bodies.push_back(std::move(body));
  }
  // Hands out a snapshot, so that the search through the bodies runs without holding the lock.
  std::vector<std::string> copy() {
    std::lock_guard hold(mutex);
    return bodies;
  }
};

using Headers = std::vector<std::pair<std::string, std::string>>;
Headers desktop_headers() { return {{"User-Agent", std::string(desktop_agent)}}; }
Headers phone_headers() { return {{"User-Agent", std::string(phone_agent)}}; }

// One host's search, run start to finish on a worker thread. It holds only a reference to the
// shared block, so whoever runs it must keep that block alive, as the task in start_lookup() does.
class Lookup {
 public:
  explicit Lookup(HttpFaviconService::Shared& shared) : shared_(shared) {}

  // Only status 200 gives a page. A null `pages` means the body isn't recorded, as for manifests.
  std::optional<FetchedPage> get_text(const std::string& url, Headers headers, PageInfo* pages) {
    FaviconGet request{url, std::move(headers)};
    request.start_limit = std::chrono::seconds(3);
    request.total_limit = std::chrono::seconds(6);
    request.max_body = max_body;
    auto reply = shared_.http.get(request);
    if (!reply || reply->status != 200) return std::nullopt;
    // The address after redirects becomes the page's own, since relative icon links must be
    // resolved against where the page really came from.
    FetchedPage page{base::lossy_utf8(reply->body), reply->final_url.empty() ? url : reply->final_url};
    if (pages != nullptr) pages->add(page.body);
    return page;
  }

  // Inline and downloaded icons pass the same checks from here on; only an image that normalize()
  // accepts counts as found.
  std::optional<Icon> get_icon(const std::string& url, const std::string& referer) {
    std::optional<Bytes> bytes;
    if (base::ascii_lower(url.substr(0, 5)) == "data:") {
      bytes = data_url_bytes(url);
    } else {
      Headers headers = desktop_headers();
      headers.emplace_back("Accept", "image/*,*/*;q=0.8");
      headers.emplace_back("Referer", referer);
      FaviconGet request{url, std::move(headers)};
      request.total_limit = std::chrono::seconds(12);
      request.max_body = max_body;
      auto reply = shared_.http.get(request);
      if (!reply || reply->status != 200) return std::nullopt;
      bytes = Bytes(reply->body.begin(), reply->body.end());
    }
    // The request limit covers downloads only, so the size is tested here for the bytes decoded
    // from a data address.
    if (!bytes || bytes->size() > max_body || !HttpFaviconService::looks_like_image(*bytes)) return std::nullopt;
    auto icon = FaviconImages::normalize(*bytes);
    if (!icon) return std::nullopt;
    return Icon{std::move(icon->png), icon->px};
  }

  std::vector<IconCandidate> declared_icons(const std::string& host, PageInfo& pages) {
    const std::string url = "https://" + host + "/";
    std::optional<FetchedPage> phone;
    // The two requests run side by side, each writing its own variable; joining before either is
    // read makes that free of races.
    std::thread phone_thread([&] { phone = get_text(url, phone_headers(), &pages); });
    auto desktop = get_text(url, desktop_headers(), &pages);
    phone_thread.join();
    std::vector<IconCandidate> out;
    std::set<std::string> seen;
    // The phone page goes first. As ranked() sorts stably, its icons stay ahead of the desktop
    // page's among equal sizes.
    for (const auto* page : {&phone, &desktop}) {
      if (!*page) continue;
      auto found = HttpFaviconService::page_icons(**page);
      if (found.manifest) {
        // The manifest's icons are appended after the page's own, so an address named in both
        // keeps the size from the link tag.
        if (auto manifest = get_text(*found.manifest, desktop_headers(), nullptr)) {
          auto more = HttpFaviconService::manifest_icons(*manifest);
          found.icons.insert(found.icons.end(), more.begin(), more.end());
        }
      }
      for (auto& candidate : found.icons)
        if (seen.insert(candidate.uri).second) out.push_back(std::move(candidate));
    }
    return out;
  }

  // Walks the redirects by hand to learn the names of the hosts on the way, which an automatically
  // followed request would reveal only at its end. The hop limit also stops a redirect loop.
  std::vector<std::string> redirect_hosts(const std::string& host) {
    std::vector<std::string> hosts;
    std::string current = "https://" + host + "/";
    std::string current_host = host;
    for (int hop = 0; hop < most_redirect_hops; ++hop) {
      FaviconGet request{current, desktop_headers()};
      request.follow_redirects = false;
      request.total_limit = std::chrono::seconds(6);
      auto reply = shared_.http.get(request);
      if (!reply || reply->status < 300 || reply->status > 399 || reply->redirect_url.empty()) break;
      auto target = favicon_lookup::parse(reply->redirect_url);
      if (!target) break;
      target->drop_fragment();
      const std::string target_host = target->host();
      const std::string text = target->text();
      // The walk stops at the first target that isn't https or has no host; hosts gathered before
      // it are still returned.
      if (target->scheme() != "https" || target_host.empty() || text.empty()) break;
      // A redirect within the same host, or back to one already listed, adds nothing, but the walk
      // goes on from there.
      if (target_host != base::ascii_lower(current_host) &&
          std::find(hosts.begin(), hosts.end(), target_host) == hosts.end())
        hosts.push_back(target_host);
      current = text;
      current_host = target_host;
    }
    return hosts;
  }

  static bool better(const std::optional<Icon>& candidate, const std::optional<Icon>& best) {
    // Strictly larger, so between equal sizes the earlier find is kept.
    return candidate && (!best || candidate->px > best->px);
  }

  std::optional<Icon> fetch_direct(const std::string& host, PageInfo& pages) {
    auto candidates = declared_icons(host, pages);
    const std::string referer = "https://" + host + "/";
    const std::string favicon = "https://" + host + "/favicon.ico";
    // Two usual paths join the declared icons. 180 puts the first at the very front of the
    // ranking, and 0 marks an unknown size, which ranks last.
    candidates.push_back({180, "https://" + host + "/apple-touch-icon.png"});
    candidates.push_back({0, favicon});
    std::set<std::string> tried;
    std::optional<Icon> best;
    for (const auto& candidate : HttpFaviconService::ranked(std::move(candidates))) {
      if (tried.contains(candidate.uri)) continue;
      // Counts different addresses, since repeated ones are skipped before this test.
      if (tried.size() == most_ranked_urls) break;
      tried.insert(candidate.uri);
      auto icon = get_icon(candidate.uri, referer);
      if (icon && icon->px >= enough_px) return icon;
      if (better(icon, best)) best = std::move(icon);
    }
    // /favicon.ico ranks last and may have been cut off by the limit, so it gets its turn here if
    // nothing else gave an icon.
    if (!best && !tried.contains(favicon)) best = get_icon(favicon, referer);
    if (best) return best;
    // Only reached when the host itself has no icon. Redirect targets are asked only if they share
    // its brand, so a redirect to an unrelated login or parking host doesn't lend its icon.
    std::size_t asked = 0;
    for (const auto& other : redirect_hosts(host)) {
      if (other == host || !HttpFaviconService::same_brand(host, other)) continue;
      if (asked++ == most_redirect_hosts) break;
      const std::string other_referer = "https://" + other + "/";
      auto icon = get_icon("https://" + other + "/apple-touch-icon.png", other_referer);
      auto second = get_icon("https://" + other + "/favicon.ico", other_referer);
      if (better(second, icon)) icon = std::move(second);
      // The larger of this host's two icons is taken at any size; later hosts aren't asked to
      // improve on it.
      if (icon) return icon;
    }
    return std::nullopt;
  }

  std::optional<Bytes> run(const std::string& host) {
    const auto folder = shared_.resolve_cache_dir();
    if (folder) {
      // A stored icon is used whatever its age; only misses expire.
      if (auto cached = read_icon(*folder / host)) return cached;
      if (fresh_miss(*folder / (host + std::string(miss_suffix)))) return std::nullopt;
    }
    // The time spent is measured on the boot clock, so a change of the wall clock during a lookup
    // doesn't alter its budget.
    const auto started = shared_.clock.boot_now();
    PageInfo pages;
    auto best = fetch_direct(host, pages);
    if (!best || best->px < enough_px) {
      for (const auto& fallback : HttpFaviconService::fallback_hosts(host)) {
        // Tested only between hosts: a fetch already begun is allowed to finish, and the first
        // host is tried regardless.
        if (shared_.clock.boot_now().since_boot - started.since_boot > HttpFaviconService::lookup_budget) break;
        auto icon = fetch_direct(fallback, pages);
        if (better(icon, best)) best = std::move(icon);
        if (best && best->px >= enough_px) break;
      }
    }
    if (!best) {
      // Last resort, for when not even a small icon was found. The .com namesake is asked only if
      // one of the pages fetched so far mentions it, since the same name may belong to someone
      // else.
      if (const auto label = HttpFaviconService::com_sibling_label(host)) {
        const auto bodies = pages.copy();
        const bool mentioned = std::any_of(bodies.begin(), bodies.end(), [&](const std::string& body) {
          return HttpFaviconService::mentions_com_site(body, *label);
        });
        // A separate record, so the namesake's pages don't mix with those of the host asked for.
        PageInfo own;
        if (mentioned) best = fetch_direct("www." + *label + ".com", own);
      }
    }
    // No platform lookup of installed applications' icons here.
    std::optional<Bytes> result;
    if (best) result = std::move(best->bytes);
    // Misses are stored as well, so the next run can skip the network until the marker has
    // expired.
    if (folder) store(*folder, host, result);
    return result;
  }

 private:
  static std::optional<Bytes> read_icon(const fs::path& file) {
    std::error_code error;
    // An empty file counts as absent, so the lookup runs again.
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) == 0 || error) return std::nullopt;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return std::nullopt;
    Bytes bytes(static_cast<std::size_t>(fs::file_size(file, error)));
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    std::fclose(in);
    // A short read is treated as no icon instead of returning a cut-off PNG.
    if (got != bytes.size() || bytes.empty()) return std::nullopt;
    return bytes;
  }

  bool fresh_miss(const fs::path& marker) const {
    std::error_code error;
    // A marker that doesn't exist reports an error here, which means that no miss is on record.
    const auto modified = fs::last_write_time(marker, error);
    if (error) return false;
    // File times may count from another epoch than the system clock, so they are converted before
    // the subtraction.
    const auto modified_wall = fs::file_time_type::clock::to_sys(modified);
    return shared_.clock.wall_now() - modified_wall < HttpFaviconService::miss_validity;
  }

  void store(const fs::path& folder, const std::string& host, const std::optional<Bytes>& result) {
    const fs::path marker = folder / (host + std::string(miss_suffix));
    if (!result) {
      (void)base::write_file_atomic(marker, std::string_view());
      // The marker's age is read on the service's clock.
      std::error_code ignored;
      // Sets the time explicitly, because a file that already has the system's own time would be
      // judged wrongly whenever the service's clock differs.
      fs::last_write_time(marker, fs::file_time_type::clock::from_sys(shared_.clock.wall_now()), ignored);
      return;
    }
    // The old marker goes only once the icon is in place; a failed write leaves it untouched.
    if (base::write_file_atomic(folder / host, std::span<const std::uint8_t>(*result))) {
      std::error_code ignored;
      fs::remove(marker, ignored);
    }
  }

  HttpFaviconService::Shared& shared_;
};

}  // namespace favicon_lookup

// Only absolute paths are taken from the environment. If neither variable has one, cache_root
// stays unset and lookups work without a disk cache.
FaviconOptions default_favicon_options() {
  FaviconOptions options;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (cache != nullptr && *cache == '/')
    options.cache_root = fs::path(cache) / "orbalen";
  else if (home != nullptr && *home == '/')
    options.cache_root = fs::path(home) / ".cache" / "orbalen";
  return options;
}

HttpFaviconService::HttpFaviconService(FaviconOptions options, const base::Clock& clock)
    : shared_(std::make_shared<Shared>(std::move(options), clock)) {}

// Callbacks hold their own copy of this flag's pointer, so one arriving later sees false and
// returns before touching the destroyed members.
HttpFaviconService::~HttpFaviconService() { *alive_ = false; }

// Answers from memory alone: it starts no lookup and doesn't count as a use. A remembered miss and
// an unknown host both come back empty.
std::optional<Bytes> HttpFaviconService::peek(std::string_view host_or_url) const {
  const auto host = extract_host(host_or_url);
  if (!host) return std::nullopt;
  const auto found = index_.find(*host);
  if (found == index_.end()) return std::nullopt;
  return found->second->second;
}

// Keeps the list ordered by use, newest first. Splicing moves a node without invalidating the
// iterator that the index holds, so the index needs no update.
void HttpFaviconService::put(const std::string& host, std::optional<Bytes> value) {
  if (auto found = index_.find(host); found != index_.end()) {
    found->second->second = std::move(value);
    memory_.splice(memory_.begin(), memory_, found->second);
  } else {
    memory_.emplace_front(host, std::move(value));
    index_[host] = memory_.begin();
  }
  while (memory_.size() > memory_entries) {
    // The index entry goes first, because its key is read from the list node that the next line
    // destroys.
    index_.erase(memory_.back().first);
    memory_.pop_back();
  }
}

IconTask HttpFaviconService::fetch(std::string_view host_or_url) {
  const auto host = extract_host(host_or_url);
  if (!host) return IconTask::ready(std::optional<Bytes>());
  if (auto found = index_.find(*host); found != index_.end()) {
    memory_.splice(memory_.begin(), memory_, found->second);
    // This may be a remembered miss, which is answered as "no icon" without asking again.
    return IconTask::ready(found->second->second);
  }
  async::Promise<std::optional<Bytes>, ServiceError> waiter;
  auto future = waiter.future();
  // All callers for one host share a single lookup. The first one queues it, and later ones only
  // add their promise to the list.
  auto& waiters = in_flight_[*host];
  waiters.push_back(std::move(waiter));
  if (waiters.size() > 1) return future;
  queued_.push_back(*host);
  // The host must be in both in_flight_ and queued_ by now, since the number of running lookups is
  // the difference of the two sizes.
  start_queued();
  return future;
}

// A list scrolled through asks for dozens of sites at once, and each lookup
// may wait on the network for up to its budget: a few run at a time, the
// newest first, since those are the rows on screen now.
void HttpFaviconService::start_queued() {
  // A host in flight and not queued is being looked up.
  while (in_flight_.size() - queued_.size() < concurrent_lookups && !queued_.empty()) {
    // Taken from the back, where fetch() adds. With 10 hosts in flight and 8 of them queued, 2 are
    // running; each one taken here raises that number by one.
    std::string host = std::move(queued_.back());
    queued_.pop_back();
    start_lookup(std::move(host));
  }
}

void HttpFaviconService::start_lookup(std::string host) {
  async::Promise<std::optional<Bytes>, ServiceError> done;
  done.future().then(nullptr, [this, alive = alive_, key = host](IconTask::Result result) {
    if (!*alive) return;
    // The entry is removed before the promises complete, so a request made in response isn't added
    // to a list that is already being answered.
    auto node = in_flight_.extract(key);
    // An answer is remembered even when it says there is no icon. An error is not, so the next
    // request for the host tries again.
    if (result) put(key, *result);
    for (auto& promise : node.mapped()) promise.complete(result);
    // This lookup no longer counts as running, so a waiting host can take its place.
    start_queued();
  });
  // The task owns a share of the shared block and holds no pointer to the service, so it can
  // finish after the service is destroyed. `done` is copied, not moved, because it is needed again
  // below.
  const bool started = lookups_.run([shared = shared_, key = std::move(host), done]() mutable {
    // Exceptions are turned into an error result; otherwise the waiters would stay unanswered and
    // the host would take up a slot for good.
    try {
      favicon_lookup::Lookup lookup(*shared);
      done.complete(lookup.run(key));
    } catch (const std::exception& error) {
      done.complete(std::unexpected(ServiceError{std::string("icon lookup failed: ") + error.what()}));
    } catch (...) {
      done.complete(std::unexpected(ServiceError{"icon lookup failed"}));
    }
  });
  if (!started) done.complete(std::unexpected(ServiceError{"icon lookup failed: no thread to run it"}));
}

std::optional<std::string> HttpFaviconService::extract_host(std::string_view text) {
  const std::string trimmed(base::trim_white_space(text));
  if (trimmed.empty()) return std::nullopt;
  const std::string full = trimmed.find("://") == std::string::npos ? "https://" + trimmed : trimmed;
  const auto url = favicon_lookup::parse(full);
  if (!url || !favicon_lookup::ascii_authority(full)) return std::nullopt;
  const std::string lower = url->host();
  if (lower.empty() || lower.find("..") != std::string::npos) return std::nullopt;
  // The result becomes a file name in the cache folder, so slashes and other special characters
  // must not get through.
  if (!favicon_lookup::regex(R"(^[a-z0-9.\-]+$)", false).search(lower)) return std::nullopt;
  // Public names only: no address literals, single labels or local names.
  if (favicon_lookup::regex(R"(^[\d.]+$)", false).search(lower)) return std::nullopt;
  std::string_view name = lower;
  // The closing dot is set aside for these tests only, so that "localhost." still counts as a
  // single label.
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.find('.') == std::string_view::npos || name.starts_with('.')) return std::nullopt;
  if (name.ends_with(".localhost") || name.ends_with(".local")) return std::nullopt;
  return lower;
}

// The part of a host that is registered as a whole, judged by a short fixed list of two-part
// endings: "a.b.co.uk" gives "b.co.uk" and "a.b.example.com" gives "example.com". Numeric
// addresses have none.
std::optional<std::string> HttpFaviconService::registrable_domain(std::string_view host) {
  if (host.find(':') != std::string_view::npos || favicon_lookup::regex(R"(^[\d.]+$)", false).search(host))
    return std::nullopt;
  const auto parts = favicon_lookup::labels(host);
  if (parts.size() <= 2) return std::string(host);
  static constexpr std::array<std::string_view, 12> second_level = {"com.cn", "net.cn", "org.cn", "gov.cn",
                                                                    "edu.cn", "ac.cn",  "co.uk",  "org.uk",
                                                                    "com.au", "com.hk", "com.tw", "co.jp"};
  const std::string last_two = favicon_lookup::join_last(parts, 2);
  const bool deeper = std::find(second_level.begin(), second_level.end(), last_two) != second_level.end();
  return favicon_lookup::join_last(parts, deeper ? 3 : 2);
}

std::vector<std::string> HttpFaviconService::fallback_hosts(std::string_view host) {
  const auto reg = registrable_domain(host);
  if (!reg || reg->find('.') == std::string::npos || host.find('.') == std::string_view::npos) return {};
  if (*reg == host) return {"www." + std::string(host)};
  const auto host_parts = favicon_lookup::labels(host);
  const std::size_t l = favicon_lookup::labels(*reg).size();
  const std::size_t n = host_parts.size();
  std::vector<std::string> out;
  for (std::size_t count = l + 1; count < n && out.size() < 2; ++count)
    out.push_back(favicon_lookup::join_last(host_parts, count));
  if ("www." + *reg != host) out.push_back("www." + *reg);
  out.push_back(*reg);
  return out;
}

// The label to try with .com: "brand.de" and "brand.com.cn" both give "brand". Endings in the
// refused list give none, and neither do labels under three characters, which are too likely to
// belong to someone else.
std::optional<std::string> HttpFaviconService::com_sibling_label(std::string_view host) {
  const auto domain = registrable_domain(host);
  if (!domain) return std::nullopt;
  const auto parts = favicon_lookup::labels(*domain);
  const std::string first(parts[0]);
  const std::string suffix = domain->size() > first.size() ? domain->substr(first.size() + 1) : std::string();
  static constexpr std::array<std::string_view, 6> refused = {"com", "gov.cn", "edu.cn", "ac.cn", "org.cn", "org.uk"};
  if (std::find(refused.begin(), refused.end(), suffix) != refused.end()) return std::nullopt;
  // A two-part domain must end in a two-letter, country-style ending, so "brand.net" is refused.
  if (parts.size() == 2 && parts[1].size() != 2) return std::nullopt;
  if (first.size() < 3) return std::nullopt;
  return first;
}

bool HttpFaviconService::mentions_com_site(std::string_view body, std::string_view label) {
  std::string escaped;
  for (char c : label) {
    // The label goes into a pattern as literal text, so characters with a meaning there are
    // escaped.
    if (std::string_view("\\^$.|?*+()[]{}-/").find(c) != std::string_view::npos) escaped.push_back('\\');
    escaped.push_back(c);
  }
  auto pattern = text::UiRegex::compile("(?<![a-z0-9-])" + escaped + R"(\.com(?![a-z0-9-]|\.[a-z]))", true);
  return pattern && pattern->search(body);
}

bool HttpFaviconService::same_brand(std::string_view a, std::string_view b) {
  const auto x = favicon_lookup::brand_label(a);
  const auto y = favicon_lookup::brand_label(b);
  if (!x || !y) return false;
  if (*x == *y) return true;
  // One name may contain the other, as "acme" and "acmeshop" do, but only from four characters up:
  // "abc" and "abcnews" are not taken as related, since short names turn up inside others by
  // chance.
  return x->size() >= 4 && y->size() >= 4 && (x->find(*y) != std::string::npos || y->find(*x) != std::string::npos);
}

// Recognises reversed names such as "com.example.app" by their first label; with fewer than three
// labels, "com.example" isn't one.
bool HttpFaviconService::looks_like_bundle_id(std::string_view host) {
  const auto parts = favicon_lookup::labels(host);
  static constexpr std::array<std::string_view, 7> firsts = {"com", "org", "net", "io", "app", "me", "cn"};
  return parts.size() >= 3 && std::find(firsts.begin(), firsts.end(), parts[0]) != firsts.end();
}

std::optional<std::string> HttpFaviconService::attr(std::string_view tag, std::string_view name) {
  // White space is required before the name, so "data-href" isn't taken for "href". The value may
  // be in double quotes, single quotes or none. The name enters the pattern unescaped and must be
  // a plain word.
  auto pattern =
      text::UiRegex::compile(R"(\s)" + std::string(name) + R"re(\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re", true);
  if (!pattern) return std::nullopt;
  auto match = pattern->first_match(tag);
  if (!match) return std::nullopt;
  for (std::size_t group = 1; group < match->size(); ++group)
    if (!(*match)[group].empty()) return std::string(base::trim_white_space((*match)[group]));
  // The attribute is there but empty, which callers can tell from an absent one.
  return std::string();
}

// The longest side named in a sizes text: "16x16 32x32" gives 32, "48x96" gives 96, and "any"
// gives nothing.
std::optional<int> HttpFaviconService::max_size(std::string_view sizes) {
  std::optional<int> best;
  for (const auto& match :
       favicon_lookup::all_matches(favicon_lookup::regex(R"((\d+)\s*[xX]\s*(\d+))", false), sizes)) {
    // Capped so that a huge number still fits in an int.
    const long a = std::min(std::strtol(match[1].c_str(), nullptr, 10), 1L << 30);
    const long b = std::min(std::strtol(match[2].c_str(), nullptr, 10), 1L << 30);
    const int side = static_cast<int>(std::max(a, b));
    if (!best || side > *best) best = side;
  }
  return best;
}

// A declared type that mentions svg decides first. Data addresses are judged by that type alone,
// others by their path, so "icon.svg?v=2" is recognised despite its query.
bool HttpFaviconService::is_svg(std::string_view href, std::optional<std::string_view> type) {
  if (type && base::ascii_lower(*type).find("svg") != std::string::npos) return true;
  if (base::ascii_lower(href.substr(0, 5)) == "data:") return false;
  std::string path;
  if (const auto url = favicon_lookup::parse(href)) {
    path = url->path();
  } else {
    path = std::string(href.substr(0, href.find_first_of("?#")));
  }
  return base::ascii_lower(path).ends_with(".svg");
}

// A quick test on the first bytes that turns away error pages sent with status 200. It is wider
// than the decoders: SVG passes here and is refused later by normalize().
bool HttpFaviconService::looks_like_image(std::span<const std::uint8_t> b) {
  if (b.size() < 8) return false;
  if (b[0] == 137 && b[1] == 80 && b[2] == 78 && b[3] == 71) return true;
  if (b[0] == 0 && b[1] == 0 && (b[2] == 1 || b[2] == 2)) return true;
  if (b[0] == 71 && b[1] == 73 && b[2] == 70) return true;
  if (b[0] == 255 && b[1] == 216) return true;
  if (b[0] == 82 && b[1] == 73 && b[2] == 70 && b[3] == 70) return true;
  if (b[0] == 66 && b[1] == 77) return true;
  std::string head(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(64, b.size())));
  const std::string lower = base::ascii_lower(base::trim_white_space(head));
  return lower.starts_with("<svg") || lower.starts_with("<?xml");
}

std::vector<IconCandidate> HttpFaviconService::ranked(std::vector<IconCandidate> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(), [](const IconCandidate& a, const IconCandidate& b) {
    // Sizes from 180 up come first, smallest first, then the lower ones, largest first. 180 ranks
    // 0, 192 ranks 12, 152 ranks 99848 and an unknown size of 0 ranks 100000.
    const auto rank = [](int size) { return size >= 180 ? size - 180 : 100000 - size; };
    return rank(a.size) < rank(b.size);
  });
  return candidates;
}

HttpFaviconService::PageIcons HttpFaviconService::page_icons(const FetchedPage& page) {
  PageIcons out;
  const auto& data_image =
      favicon_lookup::regex(R"(^data:image/(png|x-icon|vnd\.microsoft\.icon|jpe?g|gif|webp|bmp)[;,])", true);
  for (const auto& match : favicon_lookup::all_matches(favicon_lookup::regex(R"(<link\b[^>]*>)", true), page.body)) {
    const std::string& tag = match[0];
    const auto href = attr(tag, "href");
    if (!href || href->empty()) continue;
    // Inline images of other types are dropped here, before they use up one of the few addresses a
    // lookup tries.
    if (base::ascii_lower(href->substr(0, 5)) == "data:" && !data_image.search(*href)) continue;
    const auto url = favicon_lookup::resolve(page.url, *href);
    if (!url) continue;
    std::vector<std::string> tokens;
    const std::string rel = base::ascii_lower(attr(tag, "rel").value_or(""));
    // Split into words so that "shortcut icon" counts as an icon and "mask-icon" doesn't.
    for (const auto& token : favicon_lookup::all_matches(favicon_lookup::regex(R"(\S+)", false), rel))
      tokens.push_back(token[0]);
    if (std::find(tokens.begin(), tokens.end(), "manifest") != tokens.end()) {
      // The first manifest wins, and a manifest link is not considered as an icon.
      if (!out.manifest) out.manifest = *url;
      continue;
    }
    const bool apple = std::any_of(tokens.begin(), tokens.end(),
                                   [](const std::string& t) { return t.starts_with("apple-touch-icon"); });
    if (!apple && std::find(tokens.begin(), tokens.end(), "icon") == tokens.end()) continue;
    const auto type = attr(tag, "type");
    if (is_svg(*href, type ? std::optional<std::string_view>(*type) : std::nullopt)) continue;
    const auto size = max_size(attr(tag, "sizes").value_or(""));
    // Without a size, a touch icon is assumed to be 180, the best rank, and any other icon is
    // unknown and ranks last.
    out.icons.push_back({size.value_or(apple ? 180 : 0), *url});
  }
  return out;
}

std::vector<IconCandidate> HttpFaviconService::manifest_icons(const FetchedPage& manifest) {
  auto parsed = base::json::parse_value(manifest.body);
  if (!parsed || !parsed->is_object()) return {};
  const auto* icons = parsed->find("icons");
  if (icons == nullptr || !icons->is_array()) return {};
  std::vector<IconCandidate> out;
  // Absent and null both mean "not given", whereas any other non-text value sets the flag that
  // rejects the manifest.
  const auto text_or_null = [](const base::json::Value* value, bool& bad) -> std::optional<std::string> {
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_string()) {
      bad = true;
      return std::nullopt;
    }
    return std::string(value->if_string()->view());
  };
  for (const auto& icon : *icons->if_array()) {
    if (!icon.is_object()) continue;
    const auto* src = icon.find("src");
    if (src == nullptr || !src->is_string() || src->if_string()->view().empty()) continue;
    bool bad = false;
    const auto type = text_or_null(icon.find("type"), bad);
    const auto purpose = text_or_null(icon.find("purpose"), bad);
    const auto sizes = text_or_null(icon.find("sizes"), bad);
    // One wrongly typed field discards the whole list, including icons already gathered; an entry
    // without a usable src is merely skipped.
    if (bad) return {};
    const std::string href(src->if_string()->view());
    if (is_svg(href, type ? std::optional<std::string_view>(*type) : std::nullopt)) continue;
    // Only icons meant for general use are taken. "maskable any" qualifies and "maskable" alone
    // doesn't; a missing purpose counts as "any".
    bool any = false;
    const std::string purposes = purpose.value_or("any");
    std::size_t start = 0;
    for (;;) {
      const auto space = purposes.find(' ', start);
      if (purposes.substr(start, space == std::string::npos ? std::string::npos : space - start) == "any") any = true;
      if (space == std::string::npos) break;
      start = space + 1;
    }
    if (!any) continue;
    // Resolved against the manifest's own address, which may lie in another folder than the page.
    const auto url = favicon_lookup::resolve(manifest.url, href);
    if (!url) return {};
    out.push_back({max_size(sizes.value_or("")).value_or(0), *url});
  }
  return out;
}

}  // namespace app_core::services

namespace app_core::services {

// No service is created here: one has to be bound at start, since it needs its options and a clock
// that outlives it.
const state::ServiceProvider<FaviconService> favicon_service_provider("faviconServiceProvider", state::unbound,
                                                                      "faviconServiceProvider must be bound at start");

}  // namespace app_core::services
