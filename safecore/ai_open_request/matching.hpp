// Which vault items fit what an AI client asked for: a small index of each
// item, field scores for name, host and user name, and the ranked
// candidates the user is asked to choose from. Items the client can already
// use are reported apart, and only when they fit every given field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "safecore/ai_open_request/needs.hpp"
#include "safecore/ai_open_request/registry.hpp"

namespace safecore::session {
class CoreState;
}
namespace safecore::socket_requests {
class TempGrants;
}
namespace vault_core {
inline namespace payloads {
struct ItemPayload;
}
}  // namespace vault_core

namespace safecore::ai_open_request::matching {

inline constexpr std::size_t max_candidates = 5;

// Lower-cased texts of one item, built during a scan and dropped after scoring.
struct AiItemIndex {
  std::string title;
  std::vector<std::string> accounts;
  std::vector<std::string> hosts;
  std::vector<std::string> names;
  std::vector<std::string> tags;
  std::vector<std::string> identifiers;
};

struct NeedMatches {
  std::vector<base::Uuid> open_ids;     // open to the caller and a complete fit
  std::vector<AiCandidate> candidates;  // best first
};

AiItemIndex build_index(const vault_core::ItemPayload& item);

std::uint32_t score_name(const AiItemIndex& index, std::string_view name);
std::uint32_t score_host(const AiItemIndex& index, std::string_view host);
std::uint32_t score_username(const AiItemIndex& index, std::string_view username);
std::uint32_t host_list_score(std::string_view host, const std::vector<std::string>& hosts);
std::uint32_t identifier_score(std::string_view value, const std::vector<std::string>& identifiers);

struct NeedFit {
  std::uint32_t score = 0;
  bool complete = false;
};
// Every given field fitting gives the lowest of their scores; some of them
// a share of the best one, halved, so that it never beats a complete fit.
NeedFit score_need(const AiItemIndex& index, const NormalizedNeed& need);

std::vector<std::string> tokenize(std::string_view text);
std::optional<std::string> url_host(std::string_view text);
std::string plain_host(std::string_view text);
std::string candidate_subtitle(const vault_core::ItemPayload& item);

// One result per need, scanning every unlocked vault under the sessions
// lock; the error is the core's text when that lock is poisoned.
std::expected<std::vector<NeedMatches>, std::string> match_needs(session::CoreState& state,
                                                                 socket_requests::TempGrants& grants,
                                                                 const std::vector<NormalizedNeed>& needs);

}  // namespace safecore::ai_open_request::matching
