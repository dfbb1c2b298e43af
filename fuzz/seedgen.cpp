// The seed generator: makes the fixture (a data folder written by the core's
// own functions: an account, the vault "default" with an item of every kind
// in its fullest form, an updated item, an attachment, a trashed item, and
// an encrypted backup of the vault) and, from its genuine files, the
// generated seed pools of the harnesses (see CMakeLists.txt).
//
//   orbalen_fuzz_seedgen [fixture folder] [seeds folder]
//
// Both folders are replaced.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "base/secret.hpp"
#include "crypto_core/kdf.hpp"
#include "crypto_core/share.hpp"
#include "fuzz/driver/fixture.hpp"
#include "fuzz/driver/relay_keys.hpp"
#include "generated/apps/orbalen/bridge/generated/codec.hpp"
#include "generated/apps/orbalen/bridge/generated/test_support.hpp"
#include "safecore/account_store/unlock.hpp"
#include "safecore/ai_inbox/inbox.hpp"
#include "safecore/ai_inbox/vouch.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/backup/encrypted_backup.hpp"
#include "safecore/bridge/dispatch.hpp"
#include "safecore/lan_sync/pairing_protocol.hpp"
#include "safecore/lan_sync/spake2.hpp"
#include "safecore/relay/envelopes.hpp"
#include "safecore/relay/keys.hpp"
#include "safecore/session/state.hpp"
#include "sync_core/health.hpp"
#include "sync_core/keyset_bundle.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "vault_core/backup/backup_format.hpp"
#include "vault_core/records/key_records.hpp"
#include "vault_core/ssh_key.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"
#include "vault_core/tests/sample_bodies.hpp"

namespace {

namespace fs = std::filesystem;
namespace fz = orbalen::fuzz;

// main sets this once, before the first call that writes a seed; seed() resolves each pool folder
// against it, so nothing may write a seed earlier.
fs::path seeds;

// std::exit does not unwind the callers, so their locals are not destroyed and half-written
// folders stay on disk. The next run with the same folders removes them before it writes.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "orbalen_fuzz_seedgen: %s\n", what.c_str());
  std::exit(1);
}

// create_directories accepts a folder that already exists, so pools need no set-up and can be
// filled in any order. Names must differ within a pool, because two seeds with the same pool and
// name address one file.
void seed(const std::string& pool, const std::string& name, std::string_view bytes) {
  fs::create_directories(seeds / pool);
  fz::write_bytes(seeds / pool / name, bytes);
}

// A seed behind a one-byte mode (the file harnesses).
void seed_with_mode(const std::string& pool, const std::string& name, std::uint8_t mode, std::string_view bytes) {
  // The count comes first in this constructor, so this is one character holding the mode. Mode 3
  // with the bytes "ab" gives the three bytes 03 61 62.
  std::string text(1, static_cast<char>(mode));
  text += bytes;
  seed(pool, name, text);
}

// Takes the result by value so that the value can be moved out of it. For a void result the
// constexpr branch drops the return statement, and the deduced return type becomes void. The error
// type must offer describe().
template <class Result>
auto value_or_die(Result result, const std::string& what) {
  if (!result) die(what + ": " + result.error().describe());
  if constexpr (!std::is_void_v<typename Result::value_type>) return std::move(*result);
}

// The title comes from the sample's name, while the subtitle and both tags are the same for each
// item. A sample named "x" gets the title "x item".
vault_core::ItemPayload payload_of(const vault_core::testing::SampleBody& sample) {
  vault_core::ItemPayload payload;
  payload.title = vault_core::Text(sample.name + " item");
  payload.subtitle = vault_core::Text("subtitle");
  payload.tags = {vault_core::Text("work"), vault_core::Text("fuzz")};
  payload.body = sample.full;
  return payload;
}

// The order matters: items are written and read back through one CoreState, the vault is locked,
// the folder is moved to its final place, and only then is the account unlocked from there. It
// also fills three seed pools, because the decrypted payloads are at hand only while the session
// is open.
void make_fixture(const fs::path& fixture) {
  fs::remove_all(fixture);
  fs::create_directories(fixture);
  // The core's data folder is $ORBALEN_DATA_DIR/orbalen; the fixture's
  // data/ is that folder, moved once everything is written.
  const fs::path base = fixture / "base";
  fs::create_directories(base);
  // Must come before the first core call, since it decides where the vault is created. The final 1
  // replaces a value inherited from the shell; with 0 an inherited folder would win and the
  // fixture would be written there.
  setenv("ORBALEN_DATA_DIR", base.c_str(), 1);
  // The same cost goes to the vault and to the backup, so both are made with the minimum the
  // constant allows.
  const crypto_core::KdfCost fast = crypto_core::client_minimum_kdf_cost;
  safecore::session::CoreState state;
  const base::SecretString password{fz::fixture_password};
  value_or_die(safecore::api::vault::create_vault(state, password, std::nullopt, fast), "create_vault");

  auto written =
      state.with_session(fz::fixture_vault, [&](safecore::session::Session& s) -> vault_core::VaultResult<void> {
        // Holds the ids in creation order. The steps below index 0, 1 and 2, so sample_bodies()
        // must yield at least three samples.
        std::vector<base::Uuid> ids;
        for (const auto& sample : vault_core::testing::sample_bodies()) {
          auto record = s.manager.edits().create_item(s.keys, payload_of(sample));
          if (!record) return std::unexpected(record.error());
          ids.push_back(record->id);
        }
        // The three changes each take a different item: the first is updated, the second gains an
        // attachment and the third goes to the trash. No item therefore mixes two of these states.
        auto first = *s.manager.get_item(s.keys, ids[0]);
        first.title = vault_core::Text("updated");
        if (auto updated = s.manager.edits().update_item(s.keys, ids[0], std::move(first), 1); !updated)
          return std::unexpected(updated.error());
        const std::string attached = "attached bytes";
        if (auto added = s.manager.attachments().add_attachment(s.keys, ids[1], "a.txt", "text/plain",
                                                                vault_core::as_bytes(attached));
            !added)
          return std::unexpected(added.error());
        // The result of the last step is the result of the whole lambda, so a failed trashing also
        // ends the run in value_or_die below.
        return s.manager.edits().trash_item(s.keys, ids[2]);
      });
  value_or_die(written, "writing the items");
  // Exported before lock_vault, while the vault is still open. The file lies beside data/ and not
  // in base, so the later rename and clean-up do not touch it.
  value_or_die(safecore::backup::export_encrypted_backup(state, (fixture / "backup.orbalen").string(),
                                                         fz::fixture_password, fast),
               "export_encrypted_backup");

  // The decrypted payloads and manifest, for the harnesses of those readers.
  auto plain =
      state.with_session(fz::fixture_vault, [&](safecore::session::Session& s) -> vault_core::VaultResult<void> {
        auto manifest = s.manager.load_manifest(s.keys);
        if (!manifest) return std::unexpected(manifest.error());
        // The serialized text is a temporary that lives until the end of this statement, so the
        // view stays valid while seed() writes it.
        seed("manifest_payload", "manifest.json", manifest->serialize().view());
        vault_core::ExportInner inner;
        // A constant and not the clock, so this field is the same in each run.
        inner.exported_at = 1'700'000'000'000;
        int n = 0;
        for (const auto& entry : manifest->items) {
          auto payload = s.manager.get_item(s.keys, entry.id);
          // An item that cannot be read back is skipped and does not end the run. The counter
          // rises only for items that were read, so if the third entry fails, the fourth becomes
          // payload-2.json and the numbers have no gap.
          if (!payload) continue;
          seed("item_payload", "payload-" + std::to_string(n++) + ".json", payload->serialize().view());
          // The payload is moved from here, so it has to be serialized first. The export takes the
          // first four readable items; later ones get a payload seed only.
          if (inner.items.size() < 4) inner.items.push_back(std::move(*payload));
        }
        seed("backup_inner", "export.json", inner.serialize().view());
        return {};
      });
  value_or_die(plain, "reading the items back");
  // The vault is locked before its folder moves, and state is not used again after this line.
  value_or_die(safecore::api::vault::lock_vault(state), "lock_vault");
  // Both paths lie below the fixture folder. A rename cannot cross file systems, so building the
  // data elsewhere, such as in a temporary folder, could make this step fail.
  fs::rename(base / "orbalen", fixture / "data");
  fs::remove_all(base);
  // Opening the moved folder with the password shows that it can be read at its final place, and
  // yields the ark bytes that are stored for the fixture.
  auto unlocked = safecore::account_store::unlock_account(fixture / "data", fz::fixture_password);
  if (!unlocked) die("unlocking the fixture: " + unlocked.error().debug());
  fz::write_bytes(fz::fixture_ark_file(fixture), unlocked->account.ark.bytes());
}

// Copies the stored files byte for byte as make_fixture left them, in contrast to the decrypted
// payload pools written there. It needs the finished fixture and changes nothing in it.
void seed_files(const fs::path& fixture) {
  const fs::path data = fixture / "data";
  const fs::path vault = data / fz::fixture_vault;
  seed("account_file", "account.json", fz::read_bytes(data / "account.json"));
  seed("key_slot_file", "keyslot.json", fz::read_bytes(vault / "keyslot.json"));
  seed("vault_doc", "vault.json", fz::read_bytes(vault / "vault.json"));
  // Read once for two pools: manifest_record gets the bare bytes, and manifest_file gets four
  // seeds that differ only in their leading mode byte.
  const std::string manifest = fz::read_bytes(vault_core::manifest_path(vault));
  seed("manifest_record", "manifest.enc", manifest);
  for (std::uint8_t mode : {0, 1, 2, 3})
    seed_with_mode("manifest_file", "manifest-mode" + std::to_string(mode), mode, manifest);
  const auto ids = fz::item_ids(vault);
  // Both item pools stop after six items. With eight items in the vault, item_record gets six
  // seeds and item_file gets nine: four modes of the first item and one seed for each of the next
  // five.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string item = fz::read_bytes(vault_core::item_path(vault, ids[i]));
    if (i < 6) seed("item_record", "item-" + std::to_string(i) + ".json", item);
    // The item harness writes its input as the first item's file.
    if (i == 0)
      for (std::uint8_t mode : {0, 1, 2, 3})
        seed_with_mode("item_file", "item-mode" + std::to_string(mode), mode, item);
    else if (i < 6)
      seed_with_mode("item_file", "other-item-" + std::to_string(i), 0, item);
  }
  seed("backup_file", "backup.orbalen", fz::read_bytes(fixture / "backup.orbalen"));
}

// Writes two sorts of seed to one pool, told apart by the first header byte: 1 for an encoded
// value of a generated type, 0 for a call of a wire function.
void seed_bridge() {
  namespace gen = apps::orbalen::bridge::generated;
  // Three bytes: the kind, then the index with its low byte first. header(1, 300) gives 01 2c 01.
  // Only 16 bits of the index are kept, so 65536 would read as 0.
  auto header = [](std::uint8_t kind, std::size_t which) {
    std::string text;
    text += static_cast<char>(kind);
    text += static_cast<char>(which & 0xff);
    text += static_cast<char>((which >> 8) & 0xff);
    return text;
  };
  std::size_t index = 0;
  // The fixed start value makes the draws repeatable. One generator runs through all types, so a
  // type added in the middle of the list can change the values of those after it.
  gen::Random rng(92);
  gen::for_each_type([&]<class T>(std::string_view name) {
    T value{};
    gen::fill_random(rng, value);
    // The buffer has to come from the malloc family, because the callback below grows it with
    // realloc and it is released with free. Memory from new would not match either call.
    auto* data = static_cast<std::uint8_t*>(std::calloc(8, 1));
    safecore::bridge::Writer writer(
        data, 8,
        [](std::uint8_t* d, std::int32_t, std::int32_t n) {
          // realloc keeps the old contents, so the old length is not needed. It may move the
          // block, which is why the code below uses finished.data and no longer the first pointer.
          return static_cast<std::uint8_t*>(std::realloc(d, static_cast<std::size_t>(n)));
        },
        safecore::bridge::OnMalformed::Error);
    gen::encode(writer, value);
    const auto finished = writer.finish();
    std::string text = header(1, index);
    // Copies the used length only, not the whole buffer, and has to happen before the free.
    text.append(reinterpret_cast<const char*>(finished.data), static_cast<std::size_t>(finished.used_length));
    std::free(finished.data);
    // The limit includes the three header bytes: an encoding of 4093 bytes is still written, and
    // one of 4094 is left out without a message.
    if (text.size() <= 4096) seed("bridge_wire", "type-" + std::string(name), text);
    // Rises for a type that was too large as well, so the index in the header remains the type's
    // position in for_each_type.
    ++index;
  });
  // Every wire function, with arguments of zeros (empty texts and lists).
  const auto& table = safecore::bridge::wire_table();
  // Counts the functions found, not their numbers. If 5 and 7 are the first in the table and 6 is
  // unused, function 7 gets index 1 in its header, while its file is named function-7.
  std::size_t function = 0;
  for (std::int32_t n = safecore::bridge::lowest_function_number; n <= safecore::bridge::highest_function_number; ++n) {
    if (!table.find(n)) continue;
    seed("bridge_wire", "function-" + std::to_string(n), header(0, function++) + std::string(16, '\0'));
  }
}

// The key is generated at run time, so this seed is not a fixed text like those written out by
// hand below.
void seed_ssh() {
  auto key = vault_core::generate_ssh_key("fuzz@orbalen");
  if (!key) die("generate_ssh_key");
  seed("ssh_key", "generated-ed25519", key->private_key.view());
}

// The sync records as a device writes them, from the fixture's own account
// and key slot, and a LAN peer's listing and file record.
void seed_sync(const fs::path& fixture) {
  const fs::path data = fixture / "data";
  auto account = base::json::read<crypto_core::AccountKeySet>(fz::read_bytes(data / "account.json"));
  auto slot = base::json::read<crypto_core::VaultKeySlot>(fz::read_bytes(data / fz::fixture_vault / "keyslot.json"));
  // Both records are checked before either is dereferenced; the bundle below copies them whole.
  if (!account || !slot) die("fixture account or key slot does not read");
  // The vault id is taken from the slot, so the bundle and the slot inside it name the same vault.
  // The manifest below takes its id from here in turn.
  sync_core::KeysetBundle bundle{.vault_id = base::Uuid{slot->vault_id},
                                 .bundle_version = 3,
                                 .pushed_at = 1'780'000'000'000,
                                 .account = *account,
                                 .keyslot = *slot,
                                 .version_tag = "dGFn",
                                 .rekeyed_at = 1'780'000'000'001};
  auto encoded = sync_core::encode_keyset_bundle(bundle);
  if (!encoded) die("encode_keyset_bundle");
  seed("sync_replies", "keyset.bundle",
       std::string_view(reinterpret_cast<const char*>(encoded->data()), encoded->size()));

  sync_core::manifest::SyncManifest manifest{
      .vault_id = bundle.vault_id, .manifest_version = 7, .updated_at = 1'780'000'000'000};
  // Three states of an item: live, deleted, and deleted then purged. The times rise in the order
  // of the events, as in 7 updated, 8 deleted and 9 purged.
  manifest.items.push_back({.version = 2, .updated_at = 1'780'000'000'000});
  manifest.items.push_back({.version = 1, .updated_at = 5, .deleted_at = 6});
  manifest.items.push_back({.version = 4, .updated_at = 7, .deleted_at = 8, .purged_at = 9});
  manifest.lineage.push_back({.version = 6});
  manifest.last_sweep_at = 1;
  // One manifest in both layouts, so these two seeds differ in form and not in content.
  seed("sync_replies", "manifest.json", sync_core::manifest::encode_manifest_compact(manifest));
  seed("sync_replies", "manifest-pretty.json", sync_core::manifest::encode_manifest_pretty(manifest));

  sync_core::SyncHealth health;
  health.last_error = "storage_full";
  health.last_warnings = {"one", "two"};
  health.items_uploaded = 3;
  seed("sync_replies", "health.json", sync_core::encode_sync_health(health));
  // Written by hand to hold the edges: the first entry has all four fields and an etag whose value
  // includes quotes, the second has size 0, a negative time and no etag.
  seed("sync_replies", "file-list.json",
       R"([{"path":"v/sync.manifest.enc","size":12,"modified_at":1780000000000,"etag":"\"a\""},)"
       R"({"path":"v/items/x.json","size":0,"modified_at":-1}])");
  // Adds the third case of the etag, an explicit null, beside the present and the absent one in
  // the list above.
  seed("sync_replies", "file-meta.json", R"({"size":5,"modified_at":7,"etag":null})");
}

void seed_share() {
  const std::string payload = R"({"kind":"login","title":"shared"})";
  auto sealed = crypto_core::share::seal_share({reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()},
                                               1'780'000'600);
  if (!sealed) die("seal_share");
  // The seed is two lines, the blob and then the key that belongs to it, so a reader has to split
  // at the newline.
  const std::string text = crypto_core::share::format_share_blob(sealed->blob) + "\n" +
                           std::string(crypto_core::share::format_share_key(sealed->key).view());
  seed("share_envelope", "envelope", text);
}

// Relay records in each plain form, and envelopes sealed to the harness's
// device under the account's auth key (the modes relay_envelopes reads).
void seed_relay() {
  namespace relay = safecore::relay;
  namespace keys = orbalen::fuzz::relay_keys;
  const base::SecretKey32 auth = keys::auth_key();
  auto device_public = relay::device_public_key_hex(keys::device_secret_hex);
  auto requester = relay::generate_device_key();
  if (!device_public || !requester) die("relay device keys");
  // One request runs through all five seeds: it is written plain and sealed, and the answer and
  // the summary carry its id. A new id set here therefore reaches each of them.
  relay::RelayPending pending;
  pending.id = "0190c3a1b2c37000800000000000000b";
  pending.kind = "get";
  pending.selector = "GitHub";
  pending.client = "claude";
  pending.field = "password";
  pending.host = "build-box";
  pending.verified = true;
  const std::int64_t expires_at = 1'780'000'600;
  auto request = relay::build_request(requester->secret_hex.view(), pending, expires_at, auth);
  if (!request) die("relay request");
  seed_with_mode("relay_envelopes", "request.json", 0, relay::write_request(*request).view());
  relay::AnswerPlain answer;
  answer.v = 2;
  answer.request_id = pending.id;
  answer.decision = "allow";
  answer.item = base::json::Value(base::json::Object{});
  answer.minutes = 15;
  seed_with_mode("relay_envelopes", "answer.json", 1, relay::write_answer(answer).view());
  relay::SummaryPlain summary;
  summary.request_id = pending.id;
  summary.client = "claude";
  summary.reads = {"GitHub", "Mail"};
  summary.ended = "lock";
  seed_with_mode("relay_envelopes", "summary.json", 2, relay::write_summary(summary).view());
  // With one peer, the front of the sealed list is the envelope for this device. Its public key
  // comes from the fixed secret in relay_keys, so that secret can open the envelope.
  const std::vector<relay::Peer> peers{{"phone", *device_public}};
  auto sealed = relay::seal_request(requester->secret_hex.view(), pending, peers, expires_at, auth);
  // front() on an empty list is undefined, so an empty result ends the run just as an error does.
  if (!sealed || sealed->empty()) die("relay sealed request");
  seed_with_mode("relay_envelopes", "request.sealed", 3, sealed->front().envelope);
  auto sealed_answer = relay::seal_answer(*device_public, answer, &auth);
  if (!sealed_answer) die("relay sealed answer");
  seed_with_mode("relay_envelopes", "answer.sealed", 4, *sealed_answer);
}

// A relying party, its page's origin, a sign-in's clientDataJSON and a
// credential id, each as the extension sends them.
void seed_passkey() {
  const std::string client_data =
      R"({"type":"webauthn.get","challenge":"q83vEjRWeJA","origin":"https://login.example.com","crossOrigin":false})";
  const std::vector<std::uint8_t> credential{0x3a, 0xfe, 0x01, 0x77, 0x10, 0x62, 0xc4, 0x9d,
                                             0x05, 0xb8, 0xff, 0x20, 0x4e, 0x91, 0x33, 0xa6};
  // Unpadded, the 16 credential bytes become 22 characters; the padded standard form used in the
  // second seed has 24, ending in "==".
  const auto as_url = [](std::span<const std::uint8_t> bytes) {
    return base::base64_encode(bytes, base::Base64Form::url_unpadded);
  };
  // Only a view, so client_data has to stay alive and unchanged until both seeds are written.
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(client_data.data()),
                                           client_data.size());
  // Four lines in a fixed order: relying party, origin, client data, credential id. Base64 holds
  // no line breaks, so the newlines can serve as separators.
  seed("passkey_browser", "sign-in",
       "example.com\nhttps://login.example.com\n" + as_url(data) + "\n" + as_url(credential));
  seed("passkey_browser", "standard-base64",
       "example.com\nhttps://example.com\n" + base::base64_encode(data, base::Base64Form::standard_padded) + "\n" +
           base::base64_encode(credential, base::Base64Form::standard_padded));
}

// A client's genuine exchanges (the window's code, typed with spaces, and
// a wrong one), and a start message made for the code followed by a finish.
void seed_lan_pairing() {
  namespace lan = safecore::lan_sync;
  seed("lan_pairing", "genuine", "genuine\n482913\nPixel 9\n0a1b2c3d");
  // Also ends in an empty last line, where the seeds beside it carry a hex text.
  seed("lan_pairing", "genuine-spaced", "genuine\n 482913 \nPhone\n");
  seed("lan_pairing", "genuine-wrong", "genuine\n482914\nPhone\nffee");
  // The same code as in the "genuine" seed, so the start message below is built from the code that
  // exchange uses.
  const std::string_view code = "482913";
  const lan::Spake2 client(lan::Spake2Side::a,
                           std::span(reinterpret_cast<const std::uint8_t*>(code.data()), code.size()),
                           lan::spake2_identity_client, lan::spake2_identity_server);
  // 32 zero bytes, not computed from the exchange: the finish message has a confirmation of full
  // length, but not one derived from the code.
  const std::array<std::uint8_t, 32> confirm{};
  // Two JSON messages with a line "%%" between them. "$PID" goes into the seed literally; nothing
  // here fills it in.
  seed("lan_pairing", "messages",
       R"({"msg":")" + base::base64_encode(client.message(), base::Base64Form::standard_padded) +
           R"(","device":"Phone","device_id":"ab12"})" + "\n%%\n" + R"({"pid":"$PID","confirm":")" +
           base::base64_encode(confirm, base::Base64Form::standard_padded) + R"("})");
}

// A queued write and a parked save as the core stores them, tagged under a
// key of the seed generator (which the harness never vouches for).
void seed_ai_inbox() {
  namespace inbox = safecore::ai_inbox;
  const inbox::VouchKey vouch;
  // Both tags below are made over this entry id and the client name, so the name inside each JSON
  // text must stay equal to the one given to tag().
  const std::string entry = "0190c3a1b2c37000800000000000000a";
  seed_with_mode("ai_inbox", "queued", 0,
                 R"({"id":"cli","type":"cli_create","title":"Staging DB","kind":"database","fields":{},)"
                 R"("_peer":"claude","_peer_tag":")" +
                     vouch.tag(entry, "claude") + R"("})");
  // The queued form without "_peer" and "_peer_tag", so a reader also meets an entry that claims
  // no caller.
  seed_with_mode("ai_inbox", "queued-mcp", 0,
                 R"({"id":"mcp","type":"project_set_var","name":"shop","stage":"prod","key":"API","value":"v"})");
  // The request is a JSON text inside a JSON string, so its quotes carry backslashes, which the
  // raw literal passes on as typed.
  seed_with_mode("ai_inbox", "parked", 1,
                 R"({"client":"claude","verified":true,"vouch":")" + vouch.tag(entry, "claude") +
                     R"(","request":"{\"id\":\"mcp\",\"type\":\"cli_create\",\"title\":\"Mail\"}"})");
}

}  // namespace

// The seeds folder is cleared before make_fixture, which already writes to it; clearing it later
// would lose those pools. seed_files and seed_sync read the finished fixture and must follow it.
// The remaining steps need only the seeds path.
int main(int argc, char** argv) {
  const fs::path fixture = argc > 1 ? fs::path(argv[1]) : fs::path(ORBALEN_FUZZ_FIXTURE_DIR);
  seeds = argc > 2 ? fs::path(argv[2]) : fs::path(ORBALEN_FUZZ_SEEDS_DIR);
  fs::remove_all(seeds);
  fz::silence_log();
  make_fixture(fixture);
  seed_files(fixture);
  seed_bridge();
  seed_ssh();
  seed_sync(fixture);
  seed_share();
  seed_relay();
  seed_passkey();
  seed_lan_pairing();
  seed_ai_inbox();
  std::printf("orbalen_fuzz_seedgen: fixture in %s, seeds in %s\n", fixture.c_str(), seeds.c_str());
  return 0;
}
