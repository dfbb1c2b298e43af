// Site icons for logins: the best icon a web host offers, found within a
// budget (declared icons of the start page as a phone and a desktop see it,
// the web app manifest, the two well-known paths, parent domains, hosts of
// the same brand the start page redirects to, the ".com" sibling of a
// country domain), normalised to PNG and cached in memory and on disk,
// misses included. Only public hosts are asked.
#pragma once

#include <chrono>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app_core/services/favicon_http.hpp"
#include "app_core/services/favicon_images.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "base/kept_threads.hpp"
#include "base/time.hpp"

namespace app_core::services {

using IconTask = Task<std::optional<Bytes>>;

class FaviconService {
 public:
  virtual ~FaviconService() = default;
  virtual IconTask fetch(std::string_view host_or_url) = 0;
  virtual std::optional<Bytes> peek(std::string_view host_or_url) const = 0;
};

// An icon address with its declared size (the longer side, 0 when unknown).
struct IconCandidate {
  int size = 0;
  std::string uri;
  friend bool operator==(const IconCandidate&, const IconCandidate&) = default;
};

struct FetchedPage {
  std::string body;
  std::string url;
};

struct FaviconOptions {
  FaviconAddressPolicy policy;
  // The disk cache's root ($XDG_CACHE_HOME/orbalen, else ~/.cache/orbalen);
  // none keeps icons in memory only.
  std::optional<std::filesystem::path> cache_root;
};
// The production options: public hosts only, the user's cache folder.
FaviconOptions default_favicon_options();

class HttpFaviconService final : public FaviconService {
 public:
  HttpFaviconService(FaviconOptions options, const base::Clock& clock);
  ~HttpFaviconService() override;

  IconTask fetch(std::string_view host_or_url) override;
  std::optional<Bytes> peek(std::string_view host_or_url) const override;

  // The pure steps.
  static std::optional<std::string> extract_host(std::string_view text);
  static std::optional<std::string> registrable_domain(std::string_view host);
  static std::vector<std::string> fallback_hosts(std::string_view host);
  static std::optional<std::string> com_sibling_label(std::string_view host);
  static bool mentions_com_site(std::string_view body, std::string_view label);
  static bool same_brand(std::string_view a, std::string_view b);
  static bool looks_like_bundle_id(std::string_view host);
  static std::optional<std::string> attr(std::string_view tag, std::string_view name);
  static std::optional<int> max_size(std::string_view sizes);
  static bool is_svg(std::string_view href, std::optional<std::string_view> type);
  static bool looks_like_image(std::span<const std::uint8_t> bytes);
  // Candidates in the order they are tried (rank ascending, stable).
  static std::vector<IconCandidate> ranked(std::vector<IconCandidate> candidates);
  // The page's declared icons, and its manifest's address.
  struct PageIcons {
    std::vector<IconCandidate> icons;
    std::optional<std::string> manifest;
  };
  static PageIcons page_icons(const FetchedPage& page);
  static std::vector<IconCandidate> manifest_icons(const FetchedPage& manifest);

  static constexpr std::size_t memory_entries = 100;
  static constexpr std::chrono::hours miss_validity{72};
  static constexpr std::chrono::seconds lookup_budget{18};
  // Lookups on the network at once (each on two threads); the rest wait.
  static constexpr std::size_t concurrent_lookups = 4;

  // What the lookups on worker threads share.
  struct Shared;

 private:
  void put(const std::string& host, std::optional<Bytes> value);
  void start_queued();
  void start_lookup(std::string host);

  std::shared_ptr<Shared> shared_;
  base::KeptThreads lookups_{concurrent_lookups};
  // Most recent first.
  std::list<std::pair<std::string, std::optional<Bytes>>> memory_;
  std::unordered_map<std::string, decltype(memory_)::iterator> index_;
  std::map<std::string, std::vector<async::Promise<std::optional<Bytes>, ServiceError>>> in_flight_;
  std::vector<std::string> queued_;  // hosts in flight still waiting for a lookup, oldest first
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const state::ServiceProvider<FaviconService> favicon_service_provider;

}  // namespace app_core::services
