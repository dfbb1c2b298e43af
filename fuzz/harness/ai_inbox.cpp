// The records an AI client's request leaves in the desktop's inbox while the
// vault is locked, as the run after the next unlock reads them once opened:
// the first byte picks a queued write (0) or a save parked for the user's
// decision (1), the rest is the opened plaintext, stored under a fixed
// entry id. Anyone who can read the inbox's public key can seal an entry,
// so no input is ever vouched for (the tags are made under a key of this
// process alone); what is handed on to run carries no caller or tag of its
// own and, named by an unverified caller, goes as an AI request.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json/value.hpp"
#include "fuzz/driver/harness.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "safecore/ai_inbox/inbox.hpp"
#include "safecore/ai_inbox/run.hpp"
#include "safecore/ai_inbox/vouch.hpp"

namespace ai_inbox_harness {

namespace inbox = safecore::ai_inbox;

constexpr std::string_view entry_id = "0190c3a1b2c37000800000000000000a";

// A request as handed on: a JSON object keeps no "_peer" or "_peer_tag" and
// says it comes from an AI client.
void check_runnable(std::string_view request) {
  auto parsed = base::json::parse_value(request);
  if (!parsed || !parsed->is_object()) return;
  ORBALEN_FUZZ_CHECK(parsed->find(inbox::peer_member) == nullptr);
  ORBALEN_FUZZ_CHECK(parsed->find(inbox::peer_tag_member) == nullptr);
  const base::json::Value* id = parsed->find("id");
  ORBALEN_FUZZ_CHECK(id != nullptr && id->is_string() && id->if_string()->view() == "mcp");
}

}  // namespace ai_inbox_harness

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ai_inbox_harness;
  if (size == 0) return 0;
  static const inbox::VouchKey vouch;
  const std::string_view plaintext = orbalen::fuzz::as_text(data + 1, size - 1);
  (void)inbox::describe_request(plaintext);
  if (data[0] % 2 == 0) {
    if (auto queued = inbox::queued_request(plaintext, entry_id, vouch)) {
      ORBALEN_FUZZ_CHECK(!queued->peer.has_value());
      ORBALEN_FUZZ_CHECK(inbox::is_queueable_write(queued->request.view()));
      check_runnable(queued->request.view());
    }
  } else if (auto parked = inbox::parked_save(plaintext, entry_id, vouch)) {
    ORBALEN_FUZZ_CHECK(!parked->vouched);
    check_runnable(parked->request.view());
    (void)inbox::describe_request(parked->request.view());
  }
  return 0;
}
