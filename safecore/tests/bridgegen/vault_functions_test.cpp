// The vault, registry, generator, one-time-code and audit functions end to end on
// the core side: argument bytes as the UI writes them go through the real
// dispatcher over the generated wire table, the core functions run on the
// process's own state, and the reply bytes are checked.
//
// Key derivation stays at the client minimum: the account is written with it
// before the first call, and creating a vault over an existing account
// derives with the account's own parameters.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "generated/safecore/api/crypto/records.hpp"
#include "generated/safecore/api/totp/records.hpp"
#include "generated/safecore/api/vault/records.hpp"
#include "generated/safecore/api/vaults/records.hpp"
#include "generated/safecore/api/watchtower/records.hpp"
#include "generated/safecore/bridge/generated/codec.hpp"
#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/unlock.hpp"
#include "safecore/backup/encrypted_backup.hpp"
#include "safecore/bridge/dispatch.hpp"
#include "safecore/bridge/runtime.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/unlock.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/bridge_test_support.hpp"
#include "safecore/tests/bridgegen/wire_calls.hpp"
#include "safecore/tests/bridgegen/written.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "vault_core/manager/import_progress.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_functions_test {

namespace fs = std::filesystem;
namespace gen = safecore::bridge::generated;
namespace vault = safecore::api::vault;
using bridgegen_test::Bytes;
using bridgegen_test::hex;
using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;
using safecore::bridge::Writer;
using safecore::bridge::test::ReplyCollector;
using Encode = std::function<void(Writer&)>;

// The one password of these cases: the seeded account is made with it, and creating or unlocking a
// vault through the bridge has to present the same text.
constexpr std::string_view password = safecore::test::test_password;
// Has the shape of the ids that function 105 hands out, "v_" and 32 hexadecimal digits. Being
// fixed, it can be named in a call before the vault exists.
constexpr std::string_view second_vault = "v_0190a0b0c0d0e0f0a1b2c3d4e5f60718";

// Replies in the reply form: kind byte, then the payload.
const Bytes unit_reply = {0};
// An error reply is the kind byte 1, a four-byte little-endian variant number, the variant's
// fields and a byte for the cause. NotUnlocked is variant 0 and has no fields, which leaves six
// bytes.
const Bytes not_unlocked_reply = {1, 0, 0, 0, 0, 0};
// Variant 1, again without fields and without a cause.
const Bytes invalid_credentials_reply = {1, 1, 0, 0, 0, 0};
// A bool follows the success byte as one byte. An absent optional gives the same two bytes.
const Bytes false_reply = {0, 0};
const Bytes true_reply = {0, 1};

// The default encoder of call(), for functions that take an empty argument buffer.
void no_arguments(Writer&) {}

// Joins the pieces of an expected reply. The left side is taken by value and extended, so a chain
// of additions leaves its named operands unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Spells out the little-endian form by hand instead of using Writer, so the expected bytes do not
// depend on the code under test. For example, 420 is 0x1A4 and gives A4 01 00 00.
Bytes u32_bytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// A small complete item: a title and a note body. The cases tell their items apart by the title
// alone.
vault::ItemInput note_input(std::string title) {
  vault::ItemInput input;
  input.title = std::move(title);
  input.body = vault::ItemBodyDto::SecureNote{base::SecretString("content")};
  return input;
}

// A reader over the value of a success reply.
Reader value_reader(const Bytes& reply) {
  Reader reader(reply, OnMalformed::Error);
  // This is an EXPECT because a fatal assertion cannot be used in a function that returns a value.
  // After an error reply the failure is recorded and the callers read on.
  EXPECT_EQ(reader.read_u8(), 0) << "not a success reply: " << hex(reply);
  return reader;
}

// Decodes one record and requires that it uses up the reply exactly, so a field too many or too
// few on either side of the wire shows as a failed read or as bytes left over. T must be default
// constructible and have a generated decode.
template <class T>
T decoded(const Bytes& reply) {
  Reader reader = value_reader(reply);
  T value{};
  gen::decode(reader, value);
  EXPECT_TRUE(reader.ok()) << hex(reply);
  EXPECT_EQ(reader.remaining(), 0U) << hex(reply);
  return value;
}

// The same for a counted list: read_list runs the lambda for one element at a time, and the reply
// must end with the last element.
template <class T>
std::vector<T> decoded_list(const Bytes& reply) {
  Reader reader = value_reader(reply);
  auto list = safecore::bridge::read_list(reader, [](Reader& in) {
    T value{};
    gen::decode(in, value);
    return value;
  });
  EXPECT_TRUE(reader.ok()) << hex(reply);
  EXPECT_EQ(reader.remaining(), 0U) << hex(reply);
  return list;
}

// For lists whose elements are bare texts and not generated records.
std::vector<std::string> decoded_texts(const Bytes& reply) {
  Reader reader = value_reader(reply);
  auto list = safecore::bridge::read_list(reader, [](Reader& in) { return in.read_text(); });
  EXPECT_EQ(reader.remaining(), 0U) << hex(reply);
  return list;
}

// The error reply of an InvalidInput whose text starts with `prefix`.
bool is_invalid_input_starting(const Bytes& reply, std::string_view prefix) {
  Reader reader(reply, OnMalformed::Error);
  // The variant number is read only once the kind byte has said that this is an error. Variant 9
  // is InvalidInput. An empty prefix accepts whatever text follows, which suits a case that cares
  // about the kind alone.
  if (reader.read_u8() != 1 || reader.read_i32() != 9) return false;
  return reader.read_text().starts_with(prefix);
}

// The text of an InvalidInput error reply; absent for any other reply.
std::optional<std::string> invalid_input_text(const Bytes& reply) {
  Reader reader(reply, OnMalformed::Error);
  if (reader.read_u8() != 1 || reader.read_i32() != 9) return std::nullopt;
  std::string text = reader.read_text();
  // The cause has to be consumed although its value is not used, or the check for leftover bytes
  // below would reject a good reply.
  reader.read_u8();  // the cause
  // A reply with a broken or longer tail counts as absent too, so comparing the result with a text
  // also checks the whole layout.
  if (!reader.ok() || reader.remaining() != 0) return std::nullopt;
  return text;
}

// An encoder for functions that take exactly one text. It owns the string, so a temporary may be
// passed in.
Encode text_arg(std::string text) {
  return [text = std::move(text)](Writer& w) { w.write_text(text); };
}

// Whole seconds since the epoch, rounded down, in the unit of an envelope's expires_at.
std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Each case gets its own data directory, but the session state belongs to the process. SetUp
// therefore locks before it seeds the account, and the cases create their vaults through the
// bridge on top of that account.
class VaultFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the first call, since call() hands back the reply that was collected.
    bridgegen_test::collect_replies();
    // The process state outlives a case: start locked.
    ASSERT_EQ(call(99), unit_reply);
    seed_account();
  }

  // An account with the client-minimum key derivation, as the first vault
  // creation would have written it.
  void seed_account() {
    auto account = safecore::test::make_account(password);
    // The file lock is held to the end of the function, so it covers the write below.
    auto lock = safecore::account_store::AccountFileLock::acquire(data());
    ASSERT_TRUE(lock);
    ASSERT_TRUE(safecore::account_store::detail::write_account(data(), account.key_set));
  }

  // The folder in which the core keeps its account and vaults under ORBALEN_DATA_DIR. The account
  // is seeded here and files are planted here, so this path has to agree with the one the core
  // works out for itself.
  fs::path data() const { return dir_.path() / "orbalen"; }
  // A path beside the data folder, so that a backup or a home directory made by a case does not
  // lie among the vaults.
  fs::path scratch(std::string_view name) const { return dir_.path() / name; }

  // One call through the dispatcher; the reply bytes (empty when none came).
  Bytes call(std::int32_t number, const Encode& encode = no_arguments) {
    // The port goes up with each call, so two calls do not share a port number.
    return bridgegen_test::call_on_port(number, next_port_++, encode);
  }

  // The default vault, created and unlocked through the bridge.
  void create_default_vault() {
    const Bytes reply = call(33, [](Writer& w) {
      w.write_text(password);
      w.write_presence(true);
      w.write_text("default");
    });
    const auto output = decoded<vault::CreateVaultOutput>(reply);
    // The text form of a UUID: 32 hexadecimal digits and four hyphens.
    EXPECT_EQ(output.vault_uuid.size(), 36U);
  }

  // The new vault also becomes the active one. A case that wants to go on in the default vault has
  // to select it again with function 172.
  void create_vault_with_id(std::string_view id) {
    decoded<vault::CreateVaultOutput>(call(33, [id](Writer& w) {
      w.write_text(password);
      w.write_presence(true);
      w.write_text(id);
    }));
  }

  // The vault id is left absent, so the item goes into the active vault. The returned summary
  // carries the id and the version that later calls need.
  vault::ItemSummary create_item(const std::string& title) {
    return decoded<vault::ItemSummary>(call(29, [&](Writer& w) {
      gen::encode(w, note_input(title));
      w.write_presence(false);
    }));
  }

  // Unlocks the vaults for a timed AI grant, as the approval relay's grant
  // answer does while the desktop is locked.
  void unlock_for_timed_ai_grant() {
    // Opens the account straight from its files and not through function 197, because an unlock
    // through the bridge is the user's own and would end a grant.
    auto account = safecore::account_store::unlock_account(data(), password);
    ASSERT_TRUE(account);
    safecore::session::AiAccessGrant grant;
    grant.grant_client = "agent";
    grant.grant_id = "relay-request-1";
    // Five minutes is far longer than a case runs, so the grant does not expire between the calls.
    grant.expire_after(safecore::session::system_clocks(), std::chrono::minutes(5));
    ASSERT_TRUE(safecore::session::unlock_for_ai_grant(safecore::session::core_state(), grant, std::move(*account)));
    // Without a grant in force the refusals that follow would merely repeat the locked case and
    // prove nothing about grants.
    ASSERT_TRUE(safecore::session::core_state().gate().grant_in_force().value());
  }

  // Every vault function that needs an unlocked vault, with arguments naming
  // a real item, so that a call that skipped the access rule would answer
  // otherwise.
  std::vector<std::pair<std::int32_t, Encode>> vault_calls(const std::string& item) const {
    // The encoders run after this function has returned, so each closure holds copies: id copies
    // the item text, and the closures built from it with [=] copy id in turn.
    const auto id = [item](Writer& w) { w.write_text(item); };
    const auto absent = [](Writer& w) { w.write_presence(false); };
    const auto item_and_vault = [=](Writer& w) {
      id(w);
      absent(w);
    };
    // The arguments shared by the functions that set one flag: item, new value, expected version,
    // absent vault id.
    const auto flag_version = [=](Writer& w) {
      id(w);
      w.write_bool(true);
      w.write_u32(1);
      absent(w);
    };
    const auto copy_one = [=](Writer& w) {
      id(w);
      w.write_u32(1);
      absent(w);
    };
    const auto ui_filter = [](Writer& w) { w.write_raw(Bytes{0, 1, 1, 0, 0}); };
    const auto query = [](Writer& w) { w.write_text("note"); };
    const auto input = [](Writer& w) { gen::encode(w, note_input("changed")); };
    // The attachment id is well formed, but no case here stores an attachment under it. The
    // refusal has to come before any lookup.
    const auto attachment = [=](Writer& w) {
      id(w);
      w.write_text("0190a4b2-0000-7000-8000-000000000001");
      absent(w);
    };
    // Each entry writes the complete argument list of its function. The dispatcher ends the
    // process when a decoder stops short of the used length, so a changed signature must be
    // followed here exactly, down to the trailing absent vault id.
    return {
        {53, [](Writer& w) { w.write_text("https://example.com"); }},
        {58, item_and_vault},
        {61,
         [=](Writer& w) {
           // A list of one id: the count comes first, then the elements.
           w.write_count(1);
           id(w);
           absent(w);
         }},
        {91, ui_filter},
        {92, ui_filter},
        {167, query},
        {168, query},
        {169, query},
        {170, query},
        {202, [](Writer& w) { w.write_text("default"); }},
        {29,
         [=](Writer& w) {
           input(w);
           absent(w);
         }},
        {199,
         [=](Writer& w) {
           id(w);
           w.write_u32(1);
           input(w);
           absent(w);
         }},
        {36, item_and_vault},
        {161, item_and_vault},
        {114, item_and_vault},
        {124, item_and_vault},
        {175, flag_version},
        {177, flag_version},
        {181, flag_version},
        {174, flag_version},
        {173,
         [=](Writer& w) {
           id(w);
           w.write_bool(true);
           w.write_bool(false);
           w.write_u32(1);
           absent(w);
         }},
        {180,
         [=](Writer& w) {
           id(w);
           w.write_count(1);
           w.write_text("tag");
           w.write_u32(1);
           absent(w);
         }},
        {179,
         [=](Writer& w) {
           id(w);
           absent(w);
           w.write_u32(1);
           absent(w);
         }},
        {100,
         [=](Writer& w) {
           id(w);
           w.write_u32(1);
           absent(w);
         }},
        {65, no_arguments},
        {178,
         [](Writer& w) {
           w.write_presence(true);
           w.write_text("hint");
         }},
        {182, no_arguments},
        {4,
         [=](Writer& w) {
           id(w);
           w.write_text("a.txt");
           w.write_text("text/plain");
           w.write_bytes(Bytes{1, 2, 3});
           absent(w);
         }},
        {123, attachment},
        {149, attachment},
        {90, item_and_vault},
        {60,
         [=](Writer& w) {
           id(w);
           w.write_u32(1);
           absent(w);
           absent(w);
         }},
        {162,
         [=](Writer& w) {
           id(w);
           w.write_u32(1);
           absent(w);
           absent(w);
         }},
        {93, absent},
        {89, item_and_vault},
        {59, copy_one},
        {6, copy_one},
        {40, copy_one},
        {12, no_arguments},
        {13, no_arguments},
        {102, no_arguments},
        {121, [](Writer& w) { w.write_u32(30); }},
        {31,
         [=](Writer& w) {
           id(w);
           w.write_u64(60);
         }},
        {74,
         [envelope = envelope_](Writer& w) {
           // The envelope was copied when the table was built, so share_before_locking must have
           // run by then. Once the vaults are locked, function 31 is refused as well and could not
           // supply one.
           w.write_text(envelope.share_blob);
           w.write_text(envelope.share_key.view());
         }},
        {51,
         [path = (dir_.path() / "backup.obk").string()](Writer& w) {
           w.write_text(path);
           w.write_text("backup password");
         }},
        {71,
         [path = (dir_.path() / "backup.obk").string()](Writer& w) {
           // No case writes a file of this name, so the expected reply has to come from the access
           // rule and not from an attempt to read the backup.
           w.write_text(path);
           w.write_text("backup password");
         }},
        {57, id},
        {104,
         [=](Writer& w) {
           id(w);
           absent(w);
           // The cases that use this table do not create the second vault, so the unlock check
           // must also come before the target is looked up.
           w.write_text(second_vault);
         }},
        {103,
         [](Writer& w) {
           w.write_text("default");
           w.write_text(second_vault);
         }},
        {159,
         [=](Writer& w) {
           id(w);
           w.write_text("production");
           absent(w);
         }},
    };
  }

  // An envelope of the item, made while the vault is open, for the import
  // that must be refused once it is not.
  void share_before_locking(const std::string& item) {
    // Ten minutes outlast the case, so the later refusal of the import cannot be put down to an
    // expired share.
    envelope_ = decoded<vault::ShareEnvelopeDto>(call(31, [&](Writer& w) {
      w.write_text(item);
      w.write_u64(600);
    }));
  }

  // Builds the table afresh and runs it in order. Many of the calls would change or remove the
  // item if they were let through, which is why a case can look at the item afterwards.
  void expect_every_vault_call_refused(const std::string& item) {
    for (const auto& [number, encode] : vault_calls(item)) {
      // A failed comparison does not stop the loop, and the message names the function, so one run
      // lists all the functions that got past the rule.
      EXPECT_EQ(call(number, encode), not_unlocked_reply) << "function " << number;
    }
    // Function 77 reports whether the vault is unlocked for the user. It must answer false under
    // an AI grant too, although the session then holds an open account.
    EXPECT_EQ(call(77), false_reply);
  }

 private:
  // Declared before env_, which takes its path. Members are destroyed in reverse order, so the
  // environment variable is dealt with before the directory goes.
  safecore::test::TempDir dir_;
  safecore::test::ScopedEnv env_{"ORBALEN_DATA_DIR", dir_.path().c_str()};
  vault::ShareEnvelopeDto envelope_;
  // Static, so the numbering carries on from one case to the next when several run in the same
  // process.
  static inline std::int64_t next_port_ = 1;
};

TEST_F(VaultFunctions, CreateThenUnlockWithAWrongPasswordRepliesInvalidCredentials) {
  create_default_vault();
  // Creating the vault leaves it unlocked, with no separate unlock call.
  EXPECT_EQ(call(77), true_reply);
  ASSERT_EQ(call(99), unit_reply);
  EXPECT_EQ(call(77), false_reply);

  // The UI's unlock: the password, then an absent vault id.
  const auto unlock_with = [this](std::string_view text) {
    return call(197, [text](Writer& w) {
      w.write_text(text);
      w.write_presence(false);
    });
  };
  EXPECT_EQ(unlock_with("not the password"), invalid_credentials_reply);
  // A failed attempt must leave the session locked, not half open.
  EXPECT_EQ(call(77), false_reply);
  EXPECT_EQ(unlock_with(password), unit_reply);
  EXPECT_EQ(call(77), true_reply);
  EXPECT_EQ(call(2), true_reply);
  EXPECT_EQ(call(201, [](Writer& w) { w.write_presence(false); }), true_reply);
}

TEST_F(VaultFunctions, TheUisListingFilterKeepsArchivedAndTrashedItems) {
  create_default_vault();
  create_item("plain");
  const auto archived = create_item("archived");
  const auto trashed = create_item("trashed");
  // Archiving goes through the version check, so the version from the item's own summary is sent.
  // The reply is the updated summary, now with its archive time.
  ASSERT_EQ(decoded<vault::ItemSummary>(call(175,
                                             [&](Writer& w) {
                                               w.write_text(archived.id);
                                               w.write_bool(true);
                                               w.write_u32(archived.version);
                                               w.write_presence(false);
                                             }))
                .archived_at.has_value(),
            true);
  // Function 36 takes no version. The item goes to the trash and is not erased, which is why the
  // listing below can still show it.
  ASSERT_EQ(call(36,
                 [&](Writer& w) {
                   w.write_text(trashed.id);
                   w.write_presence(false);
                 }),
            unit_reply);

  // The five bytes the UI always sends: false, true, true, absent, absent.
  const auto ui_filter = [](Writer& w) { w.write_raw(Bytes{0, 1, 1, 0, 0}); };
  const auto everything = decoded_list<vault::ItemSummary>(call(91, ui_filter));
  // One plain, one archived and one trashed item.
  EXPECT_EQ(everything.size(), 3U);
  // A listing of a single vault leaves vault_id unset. The listing across vaults further down
  // fills it in.
  for (const auto& summary : everything) EXPECT_FALSE(summary.vault_id.has_value()) << summary.title;

  // The core's default filter, as function 78 gives it, keeps only the live item.
  const Bytes default_filter = call(78);
  // One success byte and the five bytes of a filter with everything off or absent.
  ASSERT_EQ(default_filter, (Bytes{0, 0, 0, 0, 0, 0}));
  // Dropping the success byte turns the reply into a valid argument, so this also checks that the
  // filter is encoded the same way in both directions.
  const auto live = decoded_list<vault::ItemSummary>(
      call(91, [&](Writer& w) { w.write_raw(Bytes(default_filter.begin() + 1, default_filter.end())); }));
  // Fatal, because the next line indexes the first element.
  ASSERT_EQ(live.size(), 1U);
  EXPECT_EQ(live[0].title, "plain");

  const auto across_vaults = decoded_list<vault::ItemSummary>(call(92, ui_filter));
  EXPECT_EQ(across_vaults.size(), 3U);
  for (const auto& summary : across_vaults) EXPECT_EQ(summary.vault_id, std::optional<std::string>("default"));

  // A kind the core does not know.
  const Bytes unknown_kind = call(91, [](Writer& w) {
    // The fourth byte now says that a kind is present, so its text follows, and the last optional
    // is written after it.
    w.write_raw(Bytes{0, 1, 1, 1});
    w.write_text("spaceship");
    w.write_presence(false);
  });
  EXPECT_TRUE(is_invalid_input_starting(unknown_kind, "unknown item_type: ")) << hex(unknown_kind);
}

TEST_F(VaultFunctions, AStaleVersionIsAVersionConflictWithTheStoredAndTheExpectedNumber) {
  create_default_vault();
  const auto created = create_item("favourite");
  // Takes the expected version as a parameter, so the same change can be sent once with the
  // current version and once with an outdated one.
  const auto set_favorite = [&](bool favorite, std::uint32_t expected_version) {
    return call(177, [&](Writer& w) {
      w.write_text(created.id);
      w.write_bool(favorite);
      w.write_u32(expected_version);
      w.write_presence(false);
    });
  };
  const auto changed = decoded<vault::ItemSummary>(set_favorite(true, created.version));
  ASSERT_TRUE(changed.favorite);
  // Each accepted change raises the version by one. If the item was created as version n, it is
  // now n + 1, and a second call that still says n is stale.
  ASSERT_EQ(changed.version, created.version + 1);

  // Variant 6, the stored version, then the version the caller based its change on.
  EXPECT_EQ(set_favorite(false, created.version),
            Bytes{1} + u32_bytes(6) + u32_bytes(changed.version) + u32_bytes(created.version) + Bytes{0});
  const auto detail = decoded<vault::ItemDetail>(call(58, [&](Writer& w) {
    w.write_text(created.id);
    w.write_presence(false);
  }));
  // The refused call asked for false, so a favourite that is still true, at the unchanged version,
  // shows that nothing was written.
  EXPECT_TRUE(detail.summary.favorite);
  EXPECT_EQ(detail.summary.version, changed.version);
}

TEST_F(VaultFunctions, ConflictListingsComeInIdOrder) {
  create_default_vault();
  std::vector<std::string> ids;
  // Items 0 to 5 get kept copies, item 6 gets an empty folder and item 7 lends its id to a plain
  // file. The last two must stay out of the listing.
  for (int i = 0; i < 8; ++i) ids.push_back(create_item("item " + std::to_string(i)).id);

  // Kept copies planted in a shuffled order, beside entries that are no
  // item's copies: a folder not named by an id, an empty item folder and a
  // file named by an id.
  const fs::path folder = data() / "default";
  std::vector<std::string> with_copies(ids.begin(), ids.begin() + 6);
  // The fixed seed gives the same order on each run, so a failure can be repeated. Shuffling keeps
  // the creation order of the folders from passing for a sorted result.
  std::shuffle(with_copies.begin(), with_copies.end(), std::mt19937(7));
  for (const auto& text : with_copies) {
    const auto id = *base::parse_uuid(text);
    fs::create_directories(vault_core::item_conflicts_dir(folder, id));
    // The item's own file serves as the copy, so it is a real item file that functions 59 and 6
    // can open later.
    fs::copy_file(vault_core::item_path(folder, id), vault_core::conflict_copy_path(folder, id, 2));
  }
  const auto first = *base::parse_uuid(with_copies.front());
  // Copy 1 is made after copy 2, so the ascending list expected below cannot simply be the order
  // of creation.
  fs::copy_file(vault_core::item_path(folder, first), vault_core::conflict_copy_path(folder, first, 1));
  // The conflict folders of all items lie side by side, so the parent of one of them is the place
  // for the stray entries.
  const fs::path conflicts = vault_core::item_conflicts_dir(folder, first).parent_path();
  fs::create_directories(conflicts / "not-an-item");
  safecore::test::write_text(conflicts / "not-an-item" / "1.item", "x");
  fs::create_directories(vault_core::item_conflicts_dir(folder, *base::parse_uuid(ids[6])));
  safecore::test::write_text(conflicts / ids[7], "x");

  std::vector<std::string> expected(ids.begin(), ids.begin() + 6);
  // The ids have a fixed width, so sorting their texts gives the id order that the listing must
  // have.
  std::ranges::sort(expected);
  // Asked once with an absent vault id and once with "default" by name. Both must list the same
  // six items.
  EXPECT_EQ(decoded_texts(call(93, [](Writer& w) { w.write_presence(false); })), expected);
  EXPECT_EQ(decoded_texts(call(93,
                               [](Writer& w) {
                                 w.write_presence(true);
                                 w.write_text("default");
                               })),
            expected);

  // One item's copies in number order; adopting one and discarding the other
  // leaves the item out of the listing.
  const auto copies_of_first = [&] {
    // The numbers come as a list of bare u32 values, so they are read directly and not through a
    // generated record.
    const Bytes reply = call(89, [&](Writer& w) {
      w.write_text(with_copies.front());
      w.write_presence(false);
    });
    Reader reader = value_reader(reply);
    return safecore::bridge::read_list(reader, [](Reader& in) { return in.read_u32(); });
  };
  EXPECT_EQ(copies_of_first(), (std::vector<std::uint32_t>{1, 2}));
  const auto on_copy = [&](std::int32_t number, std::uint32_t copy) {
    return call(number, [&](Writer& w) {
      w.write_text(with_copies.front());
      w.write_u32(copy);
      w.write_presence(false);
    });
  };
  // Looking at a copy leaves it in place, since the next call can still adopt the same number.
  EXPECT_EQ(decoded<vault::ItemDetail>(on_copy(59, 1)).summary.id, with_copies.front());
  // Adopting copy 1 does not remove copy 2. The discard on the next line still has something to
  // act on.
  EXPECT_EQ(decoded<vault::ItemSummary>(on_copy(6, 1)).id, with_copies.front());
  EXPECT_EQ(on_copy(40, 2), unit_reply);
  EXPECT_TRUE(copies_of_first().empty());
  // The search is bound to succeed: the id is one of the first six, from which expected was built.
  expected.erase(std::ranges::find(expected, with_copies.front()));
  EXPECT_EQ(decoded_texts(call(93, [](Writer& w) { w.write_presence(false); })), expected);
}

TEST_F(VaultFunctions, AVaultWithoutKeptCopiesListsNone) {
  create_default_vault();
  create_item("alone");
  // A success byte and a four-byte count of zero. The conflicts folder was not set up by the case,
  // and that is no error.
  EXPECT_EQ(call(93, [](Writer& w) { w.write_presence(false); }), (Bytes{0, 0, 0, 0, 0}));
}

TEST_F(VaultFunctions, AfterLockingEveryVaultCallRepliesNotUnlocked) {
  create_default_vault();
  const auto item = create_item("kept");
  // Has to happen before the lock below, since making a share needs an unlocked vault itself.
  share_before_locking(item.id);
  ASSERT_EQ(call(99), unit_reply);
  expect_every_vault_call_refused(item.id);

  // The functions that need no unlocked vault still answer.
  EXPECT_EQ(call(2), true_reply);
  EXPECT_EQ(call(10), true_reply);
  EXPECT_EQ(call(201, [](Writer& w) { w.write_presence(false); }), true_reply);
  EXPECT_EQ(call(101), false_reply);
  EXPECT_EQ(call(125), false_reply);
  const std::string domain = "example.co.uk";
  // The host name is cut down to the domain below the two-part suffix co.uk. The reply is a list
  // with one entry, and that entry is optional: count 1, presence byte 1, then the 13 characters
  // with their length.
  EXPECT_EQ(call(11,
                 [](Writer& w) {
                   w.write_count(1);
                   w.write_text("www.example.co.uk");
                 }),
            Bytes{0} + u32_bytes(1) + Bytes{1} + u32_bytes(static_cast<std::uint32_t>(domain.size())) +
                Bytes(domain.begin(), domain.end()));
}

// The import dialog's poll: the import's counters as they stand, answered
// whatever the vault's state, 0 of 0 outside an import.
TEST_F(VaultFunctions, TheImportProgressReadsTheRunningImportsCounters) {
  EXPECT_EQ(call(212), Bytes{0} + u32_bytes(0) + u32_bytes(0));
  // The counters are set directly, so the reading can be checked in the middle of an import
  // without running one. The total comes from the start call and the done count from the step.
  vault_core::manager::import_progress_start(1001);
  vault_core::manager::import_progress_step(420);
  EXPECT_EQ(call(212), Bytes{0} + u32_bytes(420) + u32_bytes(1001));
  // Puts the process-wide counters back to 0 of 0, as they are outside an import.
  vault_core::manager::import_progress_reset();
  EXPECT_EQ(call(212), Bytes{0} + u32_bytes(0) + u32_bytes(0));
}

TEST_F(VaultFunctions, UnderATimedAiGrantEveryVaultCallRepliesNotUnlockedUntilTheUserUnlocks) {
  create_default_vault();
  const auto item = create_item("kept");
  share_before_locking(item.id);
  ASSERT_EQ(call(99), unit_reply);
  // The session now holds an unlocked account, so the refusals below depend on the rule about who
  // unlocked it and not on absent keys.
  unlock_for_timed_ai_grant();
  expect_every_vault_call_refused(item.id);

  // An unlock at the keyboard ends the grant; the item is as it was.
  ASSERT_EQ(call(197,
                 [](Writer& w) {
                   w.write_text(password);
                   w.write_presence(false);
                 }),
            unit_reply);
  // The user's unlock replaces the grant and does not run beside it, so the session is no longer
  // tied to the five minutes.
  EXPECT_FALSE(safecore::session::core_state().gate().grant_in_force().value());
  EXPECT_EQ(call(77), true_reply);
  const auto detail = decoded<vault::ItemDetail>(call(58, [&](Writer& w) {
    w.write_text(item.id);
    w.write_presence(false);
  }));
  EXPECT_EQ(detail.summary.title, "kept");
  // The table held edits, flags and a move to the trash for this very item. An unchanged version
  // and no deletion time show that none of them reached it.
  EXPECT_EQ(detail.summary.version, item.version);
  EXPECT_FALSE(detail.summary.deleted_at.has_value());
}

TEST_F(VaultFunctions, APasswordFromTheDefaultOptionsAndAOneTimeCode) {
  // The default options exactly as function 113 replies with them.
  const Bytes options = call(113);
  // The first byte of the reply is the success mark. The rest is the options record and goes back
  // as the argument untouched.
  const auto generated = decoded<safecore::api::crypto::GeneratedPassword>(
      call(55, [&](Writer& w) { w.write_raw(Bytes(options.begin() + 1, options.end())); }));
  EXPECT_EQ(generated.password.view().size(), 20U);
  EXPECT_GT(generated.entropy_bits, 100.0);
  EXPECT_LE(generated.score, 4);

  const auto code = decoded<safecore::api::totp::TotpCode>(call(56, [](Writer& w) {
    // The address names neither digits nor a period, so the six digits and 30 seconds checked
    // below are the defaults.
    w.write_text("otpauth://totp/Example:alice?secret=JBFHX9CSUMMI2IFV&issuer=Example");
    w.write_presence(false);
  }));
  EXPECT_EQ(code.digits, 6U);
  EXPECT_EQ(code.period, 30U);
  EXPECT_EQ(code.code.view().size(), 6U);
  EXPECT_TRUE(std::ranges::all_of(code.code.view(), [](char c) { return c >= '0' && c <= '9'; }));
  // The remaining time runs from 30 down to 1. At the moment a period ends, the next one has begun
  // with its full 30 seconds, so 0 does not occur.
  EXPECT_GE(code.remaining_seconds, 1U);
  EXPECT_LE(code.remaining_seconds, 30U);

  // A seed that is no seed is the core's InvalidInput.
  const Bytes refused = call(56, [](Writer& w) {
    w.write_text("not base32 !");
    w.write_presence(false);
  });
  // Guards the five-byte slice below, which would run past the end of a shorter reply.
  ASSERT_GE(refused.size(), 5U);
  // Compares the kind byte and variant 9 alone and leaves the wording of the message open.
  EXPECT_EQ(Bytes(refused.begin(), refused.begin() + 5), (Bytes{1, 9, 0, 0, 0}));
}

TEST_F(VaultFunctions, AShareLivesOneSecondToSevenDaysAndOpensWithItsKey) {
  // The message texts below are compared in English, so the reply language is fixed first.
  safecore::session::core_state().reply_language().set_chinese(false);
  create_default_vault();
  const auto item = create_item("shared note");
  const auto share = [&](std::uint64_t ttl_seconds) {
    return call(31, [&](Writer& w) {
      w.write_text(item.id);
      w.write_u64(ttl_seconds);
    });
  };
  // Both sides of the range: 0 is too short, and 604801 is one second more than 7 * 86400 =
  // 604800, which is accepted below.
  EXPECT_EQ(invalid_input_text(share(0)), std::optional<std::string>("The expiry must be longer than 0"));
  EXPECT_EQ(invalid_input_text(share(604801)), std::optional<std::string>("The expiry can be at most 7 days"));
  // The clock is read before and after the call, because the second may change in between. The
  // expiry must lie between the two readings plus seven days.
  const std::int64_t before = now_seconds();
  const auto envelope = decoded<vault::ShareEnvelopeDto>(share(604800));
  const std::int64_t after = now_seconds();
  EXPECT_GE(envelope.expires_at, static_cast<std::uint64_t>(before + 604800));
  EXPECT_LE(envelope.expires_at, static_cast<std::uint64_t>(after + 604800));

  const auto open_with = [&](std::string_view key) {
    return call(111, [&](Writer& w) {
      w.write_text(envelope.share_blob);
      w.write_text(key);
    });
  };
  const Bytes opened = open_with(envelope.share_key.view());
  Reader reader = value_reader(opened);
  EXPECT_NE(reader.read_text().find("shared note"), std::string::npos);
  // A second envelope supplies a key that is well formed but belongs to another share. It is
  // answered as wrong credentials, unlike the text below, which is no share and is invalid input.
  const auto other = decoded<vault::ShareEnvelopeDto>(share(60));
  EXPECT_EQ(open_with(other.share_key.view()), invalid_credentials_reply);
  EXPECT_EQ(invalid_input_text(call(111,
                                    [](Writer& w) {
                                      w.write_text("no share at all");
                                      w.write_text("no key");
                                    })),
            std::optional<std::string>("The share link isn't valid"));

  // Importing saves a new item into the active vault.
  const Bytes imported = call(74, [&](Writer& w) {
    w.write_text(envelope.share_blob);
    w.write_text(envelope.share_key.view());
  });
  Reader id_reader = value_reader(imported);
  const std::string new_id = id_reader.read_text();
  // The import must not overwrite or reuse the original item, which still exists in the same
  // vault.
  EXPECT_NE(new_id, item.id);
  const auto copy = decoded<vault::ItemDetail>(call(58, [&](Writer& w) {
    w.write_text(new_id);
    w.write_presence(false);
  }));
  EXPECT_EQ(copy.summary.title, "shared note");
}

TEST_F(VaultFunctions, ALoginsFillCarriesItsOneTimeCodeAndOtherKindsAreRefused) {
  safecore::session::core_state().reply_language().set_chinese(false);
  create_default_vault();
  // Creates a login with or without a one-time-code seed, and everything else stays the same. A
  // difference between the two fills can then come only from the seed.
  const auto create_login = [&](std::optional<std::string> seed) {
    vault::ItemInput input;
    input.title = "mail";
    vault::ItemBodyDto::Login login;
    login.username = "alice";
    login.password = base::SecretString("pw");
    if (seed) login.totp = base::SecretString(*seed);
    input.body = std::move(login);
    return decoded<vault::ItemSummary>(call(29, [&](Writer& w) {
      gen::encode(w, input);
      w.write_presence(false);
    }));
  };
  const auto with_seed = create_login("JBFHX9CSUMMI2IFV");
  const auto fill = decoded<vault::LoginFillDto>(call(57, text_arg(with_seed.id)));
  EXPECT_EQ(fill.item_id, with_seed.id);
  EXPECT_EQ(fill.title, "mail");
  EXPECT_EQ(fill.username, std::optional<std::string>("alice"));
  // Checks the three optionals together and stops the case if one is absent, since the lines below
  // dereference them.
  ASSERT_TRUE(fill.password && fill.totp_code && fill.remaining_seconds);
  EXPECT_EQ(fill.password->view(), "pw");
  EXPECT_EQ(fill.totp_code->view().size(), 6U);
  EXPECT_GE(*fill.remaining_seconds, 1U);

  const auto without_seed = decoded<vault::LoginFillDto>(call(57, text_arg(create_login(std::nullopt).id)));
  // Without a seed the fill still succeeds, and the code and its remaining time are absent
  // together.
  EXPECT_FALSE(without_seed.totp_code.has_value());
  EXPECT_FALSE(without_seed.remaining_seconds.has_value());

  // An existing item of another kind and a text that is no id are told apart by their messages.
  EXPECT_EQ(invalid_input_text(call(57, text_arg(create_item("note").id))),
            std::optional<std::string>("not a login item"));
  EXPECT_EQ(invalid_input_text(call(57, text_arg("not-an-id"))), std::optional<std::string>("Invalid item ID"));
}

TEST_F(VaultFunctions, AProjectStageResolvesItsValues) {
  create_default_vault();
  vault::ItemInput input;
  input.title = "Shop";
  vault::ItemBodyDto::Project project;
  // The stage name links the parts: an environment and a variable's value belong together when
  // both carry "production".
  vault::ProjectEnvironmentDto production;
  production.stage = "production";
  production.base_url = "https://shop.example";
  project.environments.push_back(production);
  vault::ProjectVariableDto api_key;
  api_key.key = "API_KEY";
  api_key.secret = true;
  vault::VariableValueDto value;
  value.stage = "production";
  value.literal = base::SecretString("k-123");
  api_key.values.push_back(value);
  project.variables.push_back(api_key);
  input.body = std::move(project);
  const auto created = decoded<vault::ItemSummary>(call(29, [&](Writer& w) {
    gen::encode(w, input);
    w.write_presence(false);
  }));

  const auto resolve = [&](const std::string& id, std::string_view stage) {
    return call(159, [&](Writer& w) {
      w.write_text(id);
      w.write_text(stage);
      w.write_presence(false);
    });
  };
  // Resolving joins the environment's base address with the value each variable holds for that
  // stage. API_KEY therefore comes back with the literal given for production.
  const auto stage = decoded<vault::ResolvedStageDto>(resolve(created.id, "production"));
  EXPECT_EQ(stage.project_id, created.id);
  EXPECT_EQ(stage.project, "Shop");
  EXPECT_EQ(stage.base_url, std::optional<std::string>("https://shop.example"));
  ASSERT_EQ(stage.variables.size(), 1U);
  EXPECT_EQ(stage.variables[0].key, "API_KEY");
  // The value is optional, so its presence is made sure of before it is read.
  ASSERT_TRUE(stage.variables[0].value.has_value());
  EXPECT_EQ(stage.variables[0].value->view(), "k-123");

  // A stage the project does not have is NotFound, while an item that is no project is
  // InvalidInput. The caller can tell a wrong name from a wrong item.
  EXPECT_EQ(resolve(created.id, "staging"), (Bytes{1, 2, 0, 0, 0, 0}));  // NotFound
  EXPECT_EQ(invalid_input_text(resolve(create_item("note").id, "production")),
            std::optional<std::string>("item is not a project"));
}

TEST_F(VaultFunctions, ABackupOfOneVaultImportsIntoAnother) {
  create_default_vault();
  create_item("first");
  create_item("second");
  // Written in the process with the client-minimum key derivation: the
  // export function derives with the full cost, which tests avoid. Its
  // refusal of an empty password comes first and goes through the bridge.
  const fs::path backup = scratch("vault.obk");
  EXPECT_EQ(invalid_input_text(call(51,
                                    [&](Writer& w) {
                                      w.write_text(backup.string());
                                      w.write_text("");
                                    })),
            std::optional<std::string>("export password is empty"));
  // Exports the default vault with its two items, so it has to run before the second vault is
  // created and becomes active.
  ASSERT_TRUE(safecore::backup::export_encrypted_backup(safecore::session::core_state(), backup.string(),
                                                        "backup password", safecore::test::fast_kdf));

  // A second vault of the account becomes the active one.
  decoded<vault::CreateVaultOutput>(call(33, [](Writer& w) {
    w.write_text(password);
    w.write_presence(true);
    w.write_text(second_vault);
  }));
  const auto import_with = [&](std::string_view backup_password) {
    return call(71, [&](Writer& w) {
      w.write_text(backup.string());
      w.write_text(backup_password);
    });
  };
  // The wrong password must import nothing. The final listing would otherwise count more than the
  // two items of the good import.
  EXPECT_EQ(import_with("wrong password"), invalid_credentials_reply);
  const auto stats = decoded<vault::BackupStatsDto>(import_with("backup password"));
  EXPECT_EQ(stats.items, 2U);
  EXPECT_EQ(stats.attachments, 0U);
  // Lists the active vault, which was empty when created. The two items can only have come from
  // the backup.
  const auto listed = decoded_list<vault::ItemSummary>(call(91, [](Writer& w) { w.write_raw(Bytes{0, 1, 1, 0, 0}); }));
  EXPECT_EQ(listed.size(), 2U);
}

TEST_F(VaultFunctions, TheRegistryNamesSelectsDeletesRestoresAndPurgesVaults) {
  create_default_vault();
  // A new id, then a named vault under the unlocked account with the UI's empty password.
  const Bytes fresh_id_reply = call(105);
  Reader fresh_reader = value_reader(fresh_id_reply);
  const std::string fresh_id = fresh_reader.read_text();
  // Two characters for "v_" and 32 for the digits.
  ASSERT_EQ(fresh_id.size(), 34U);
  EXPECT_TRUE(fresh_id.starts_with("v_"));
  // The empty password is accepted because the account is already unlocked. The blanks around the
  // name are there to be trimmed, as the check for "Work" shows.
  const auto named = decoded<safecore::api::vaults::VaultRef>(call(30, [&](Writer& w) {
    w.write_text(fresh_id);
    w.write_text("  Work  ");
    w.write_text("");
  }));
  EXPECT_EQ(named.id, fresh_id);
  EXPECT_EQ(named.name, "Work");
  EXPECT_TRUE(named.initialized);
  // A name of blanks is empty after trimming, so renaming refuses it.
  EXPECT_EQ(invalid_input_text(call(151,
                                    [&](Writer& w) {
                                      w.write_text(fresh_id);
                                      w.write_text("   ");
                                    })),
            std::optional<std::string>("display_name is empty"));
  ASSERT_EQ(call(151,
                 [&](Writer& w) {
                   w.write_text(fresh_id);
                   w.write_text("Projects");
                 }),
            unit_reply);
  const auto vaults = decoded_list<safecore::api::vaults::VaultRef>(call(98));
  // Fatal, since both elements are indexed below.
  ASSERT_EQ(vaults.size(), 2U);
  EXPECT_EQ(vaults[0].id, "default");  // oldest first
  EXPECT_TRUE(vaults[0].primary);
  EXPECT_EQ(vaults[1].name, "Projects");

  // The active vault: a well-formed id without a folder, a malformed one.
  const auto select = [&](std::string_view id) { return call(172, text_arg(std::string(id))); };
  // The id has the right form but no folder, so the answer is NotFound. The path-like text after
  // it fails on its form and is InvalidInput.
  EXPECT_EQ(select("v_00000000000000000000000000000000"), (Bytes{1, 2, 0, 0, 0, 0}));  // NotFound
  const Bytes malformed = select("../elsewhere");
  EXPECT_TRUE(is_invalid_input_starting(malformed, "")) << hex(malformed);
  ASSERT_EQ(select(fresh_id), unit_reply);
  // The id has 34 characters, which is the length in front of its text.
  EXPECT_EQ(call(35), Bytes{0} + u32_bytes(34) + Bytes(fresh_id.begin(), fresh_id.end()));

  // Two separate rules protect a vault from deletion: being the active one and being the default
  // one. The new vault is active at this point, so the refusal for "default" can only come from
  // the second rule.
  EXPECT_EQ(invalid_input_text(call(37, text_arg(fresh_id))),
            std::optional<std::string>("cannot delete currently active vault; switch first"));
  EXPECT_EQ(invalid_input_text(call(37, text_arg("default"))),
            std::optional<std::string>("default vault cannot be deleted"));
  // Makes the new vault inactive, which the deletion on the next line requires.
  ASSERT_EQ(select("default"), unit_reply);
  ASSERT_EQ(call(37, text_arg(fresh_id)), unit_reply);

  const auto deleted = decoded_list<safecore::api::vaults::DeletedVault>(call(88));
  ASSERT_EQ(deleted.size(), 1U);
  EXPECT_TRUE(deleted[0].deleted_id.starts_with(fresh_id + ".deleted."));
  // The deleted id is put together from the vault id, ".deleted." and the deletion time, so it
  // changes with each deletion.
  EXPECT_EQ(deleted[0].deleted_id, fresh_id + ".deleted." + std::to_string(deleted[0].deleted_at));
  EXPECT_EQ(deleted[0].name, "Projects");
  EXPECT_EQ(deleted[0].item_count, 0U);

  // A plain vault id is not a deleted vault; the deleted one comes back under its id.
  EXPECT_EQ(invalid_input_text(call(160, text_arg(fresh_id))), std::optional<std::string>("not a deleted vault"));
  EXPECT_EQ(invalid_input_text(call(120, text_arg("default"))), std::optional<std::string>("not a deleted vault"));
  // Restoring answers the original vault id, without the suffix.
  EXPECT_EQ(call(160, text_arg(deleted[0].deleted_id)),
            Bytes{0} + u32_bytes(34) + Bytes(fresh_id.begin(), fresh_id.end()));
  ASSERT_EQ(call(37, text_arg(fresh_id)), unit_reply);
  // The list is fetched again because the second deletion has its own time and therefore possibly
  // another deleted id than the first.
  const auto again = decoded_list<safecore::api::vaults::DeletedVault>(call(88));
  ASSERT_EQ(again.size(), 1U);
  ASSERT_EQ(call(120, text_arg(again[0].deleted_id)), unit_reply);
  // Purging removes the vault from the deleted list, and the registry below is left with the
  // default vault alone.
  EXPECT_TRUE(decoded_list<safecore::api::vaults::DeletedVault>(call(88)).empty());
  EXPECT_EQ(decoded_list<safecore::api::vaults::VaultRef>(call(98)).size(), 1U);
}

TEST_F(VaultFunctions, ItemsMoveBetweenVaultsWithTheirNewIds) {
  create_default_vault();
  const auto first = create_item("first");
  create_item("second");
  create_item("third");
  create_vault_with_id(second_vault);
  // Creating the second vault made it active. The move below leaves the source vault absent, which
  // means the active one, so the default vault must be selected first.
  ASSERT_EQ(call(172, text_arg("default")), unit_reply);

  const auto move = [&](std::string_view to) {
    return call(104, [&](Writer& w) {
      w.write_text(first.id);
      w.write_presence(false);
      w.write_text(to);
    });
  };
  EXPECT_EQ(invalid_input_text(move("default")), std::optional<std::string>("source and target vault are the same"));
  const Bytes moved = move(second_vault);
  Reader moved_reader = value_reader(moved);
  const std::string moved_id = moved_reader.read_text();
  // Parsing the id and printing it again must give the same text, so the reply is a UUID in its
  // standard form.
  EXPECT_EQ(base::parse_uuid(moved_id)->to_string(), moved_id);
  EXPECT_EQ(call(58,
                 [&](Writer& w) {
                   w.write_text(first.id);
                   w.write_presence(false);
                 }),
            (Bytes{1, 2, 0, 0, 0, 0}));  // NotFound in the source
  // The target is not the active vault, so it is named here, and the item is found under its new
  // id.
  const auto in_target = decoded<vault::ItemDetail>(call(58, [&](Writer& w) {
    w.write_text(moved_id);
    w.write_presence(true);
    w.write_text(second_vault);
  }));
  EXPECT_EQ(in_target.summary.title, "first");

  const auto move_all = [&](std::string_view from, std::string_view to) {
    return call(103, [&](Writer& w) {
      w.write_text(from);
      w.write_text(to);
    });
  };
  EXPECT_EQ(invalid_input_text(move_all(second_vault, second_vault)),
            std::optional<std::string>("source and target vault are the same"));
  // One of the three items has already been moved, so two are left to move.
  EXPECT_EQ(move_all("default", second_vault), Bytes{0} + u32_bytes(2));
  EXPECT_EQ(call(202, text_arg("default")), Bytes{0} + u32_bytes(0));
  // The one item moved singly and the two moved together.
  EXPECT_EQ(call(202, text_arg(std::string(second_vault))), Bytes{0} + u32_bytes(3));
}

TEST_F(VaultFunctions, AResetLeavesNoAccountAndNoVault) {
  create_default_vault();
  create_item("gone");
  ASSERT_EQ(call(153), unit_reply);
  EXPECT_EQ(call(77), false_reply);
  EXPECT_EQ(call(2), false_reply);
  EXPECT_EQ(call(10), false_reply);
  // The two bytes of false_reply are read here as success and an absent optional text.
  EXPECT_EQ(call(3), false_reply);  // no account fingerprint
  EXPECT_TRUE(decoded_list<safecore::api::vaults::VaultRef>(call(98)).empty());
}

TEST_F(VaultFunctions, AKeyRotationIsRefusedBeforeAnythingChanges) {
  create_default_vault();
  const auto item = create_item("kept");
  // Sends the current and the new password. Neither refusal below alters the account, so the same
  // helper can go on using the old password.
  const auto rotate = [&](std::string_view current, std::string_view next) {
    return call(16, [&](Writer& w) {
      w.write_text(current);
      w.write_text(next);
    });
  };
  // Both refusals come before the new password's key derivation.
  EXPECT_EQ(rotate("not the password", "next password"), invalid_credentials_reply);
  EXPECT_EQ(invalid_input_text(rotate(password, "")), std::optional<std::string>("new password is empty"));

  // A vault set up for sync must be brought up to date first, which this build cannot.
  safecore::test::write_text(data() / "default" / "sync.config.json", "{}");
  const Bytes synced = rotate(password, "next password");
  Reader reader(synced, OnMalformed::Error);
  EXPECT_EQ(reader.read_u8(), 1);
  EXPECT_EQ(reader.read_i32(), 11);  // Unavailable
  // The text starts with a fixed word and the id of the vault that holds the rotation up. What
  // follows is left open.
  EXPECT_TRUE(reader.read_text().starts_with("rekey_needs_sync: default: ")) << hex(synced);

  // Nothing changed: the old password still unlocks and the item is as it was.
  ASSERT_EQ(call(99), unit_reply);
  ASSERT_EQ(call(197,
                 [](Writer& w) {
                   w.write_text(password);
                   w.write_presence(false);
                 }),
            unit_reply);
  // A version that has not moved shows that the item was not rewritten under a new key.
  EXPECT_EQ(decoded<vault::ItemDetail>(call(58,
                                            [&](Writer& w) {
                                              w.write_text(item.id);
                                              w.write_presence(false);
                                            }))
                .summary.version,
            item.version);
}

TEST_F(VaultFunctions, TheAiHistoryScanReportsProgressAndItsExposuresEndAtLock) {
  namespace watchtower = safecore::api::watchtower;
  const fs::path home = scratch("home");
  // The planted line contains the same text that becomes the login's password below, so the scan
  // has exactly one secret to match.
  safecore::test::write_text(home / ".bash_history", "export PW=leaked-through-history\n");
  // Set before the scan and kept to the end of the case, so the scan looks at the prepared home
  // directory and not at that of whoever runs the test.
  safecore::test::ScopedEnv home_env("HOME", home.c_str());
  create_default_vault();
  vault::ItemInput login;
  login.title = "Mail";
  vault::ItemBodyDto::Login body;
  body.password = base::SecretString("leaked-through-history");
  login.body = std::move(body);
  decoded<vault::ItemSummary>(call(29, [&](Writer& w) {
    gen::encode(w, login);
    w.write_presence(false);
  }));

  // CTest runs each case in its own process, so no scan has run before this one.
  const auto before = decoded<watchtower::AiChatProgressDto>(call(207));
  EXPECT_EQ(before.done, 0);
  EXPECT_EQ(before.total, 0);

  // Runs while the vault is unlocked, since it has to compare the history with the stored secrets.
  const auto scan = decoded<watchtower::AiChatScanDto>(call(209));
  EXPECT_EQ(scan.matched_secrets, 1U);
  const auto after = decoded<watchtower::AiChatProgressDto>(call(207));
  EXPECT_GT(after.total, 0);
  // When the call returns the scan is complete, so the progress stands at its total.
  EXPECT_EQ(after.done, after.total);

  const auto exposures = [&] {
    // No clock override, no breach check (no network here), offset absent.
    const auto report = decoded<watchtower::WatchtowerReportDto>(call(208, [](Writer& w) {
      w.write_presence(false);
      w.write_presence(true);
      w.write_bool(false);
      w.write_presence(false);
    }));
    // Counts by the finding's kind, because the report may hold findings of other kinds about the
    // same login.
    return std::ranges::count(report.findings, std::string("exposed_in_ai_chat"),
                              &watchtower::WatchtowerFindingDto::kind);
  };
  EXPECT_EQ(exposures(), 1);

  ASSERT_EQ(call(99), unit_reply);
  ASSERT_EQ(call(197,
                 [](Writer& w) {
                   w.write_text(password);
                   w.write_presence(false);
                 }),
            unit_reply);
  // The history file and the login are unchanged, so the finding is gone only because locking
  // dropped the scan's result. It takes a new scan to bring it back.
  EXPECT_EQ(exposures(), 0);
}

}  // namespace vault_functions_test

namespace vault_functions_test {

// The text formats' imports through the wire: the reply carries the counts
// and the skip lines as the UI decodes them.
TEST_F(VaultFunctions, TextImportsReplyTheirCountsAndSkipLines) {
  create_default_vault();
  // The skip lines and messages below are compared in English.
  safecore::session::core_state().reply_language().set_chinese(false);
  // The wire form of a text, a four-byte length and the characters, built by hand for the expected
  // reply.
  const auto text_bytes = [](std::string_view text) {
    return u32_bytes(static_cast<std::uint32_t>(text.size())) + Bytes(text.begin(), text.end());
  };
  struct Format {
    std::int32_t number;
    std::string_view input;
    std::string_view skip_line;
    std::string_view empty_message;
  };
  // Each input has one entry that can be imported and one that cannot. The counts are therefore
  // the same for all three formats, and only the skip line and the message differ.
  const Format formats[] = {
      {69, R"({"items":[{"name":"A"},{"name":" "}]})", "Item 2: no title", "The Bitwarden JSON is empty"},
      {70, R"({"items":[{"title":"A","username":"u"},{"title":"B"}]})", "Item 2 \"B\": no usable fields",
       "The credential exchange data is empty"},
      {73, "name,url\nA,https://a\n,\n", "Item 2: no title", "The LastPass CSV is empty"},
  };
  for (const Format& format : formats) {
    // Puts the function number into a failure's output, since the checks in the loop share their
    // source lines.
    SCOPED_TRACE(format.number);
    // The reply is the success byte, 1 imported, 1 skipped, a list of one skip line and a final
    // zero byte.
    EXPECT_EQ(call(format.number, text_arg(std::string(format.input))),
              Bytes{0} + u32_bytes(1) + u32_bytes(1) + u32_bytes(1) + text_bytes(format.skip_line) + Bytes{0});
    // Spaces, tabs and line ends alone count as empty input, and each format has its own message
    // for that.
    EXPECT_EQ(invalid_input_text(call(format.number, text_arg(" \r\n\t"))),
              std::optional<std::string>(format.empty_message));
  }
  const auto listed = decoded_list<vault::ItemSummary>(call(91, [](Writer& w) { w.write_raw(Bytes{0, 1, 1, 0, 0}); }));
  // One good entry from each of the three formats.
  EXPECT_EQ(listed.size(), 3U);
  safecore::session::core_state().reply_language().set_chinese(true);
}

// A KeePass database made by python3-pykeepass (Argon2d at 1 MiB so the
// test stays fast) goes through function 72 as the UI sends it. Without
// pykeepass the test is skipped.
TEST_F(VaultFunctions, KeePassImportKeepsItsCheckOrderAndRepliesItsCounts) {
  create_default_vault();
  safecore::session::core_state().reply_language().set_chinese(false);
  // The process number in the name keeps test runs that go on at the same time out of each other's
  // folder.
  const auto folder = std::filesystem::temp_directory_path() / ("orbalen-kdbx-72-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  {
    // The inner block closes the stream at its end, so the whole script is on disk before Python
    // is started.
    std::ofstream script(folder / "make.py");
    // The script takes the output path as its argument and exits with 77 when the library cannot
    // be imported, which is the sign for a skip. It sets small derivation costs before saving and
    // adds two entries to the root group.
    script << "import sys\n"
              "try:\n    from pykeepass import create_database\nexcept ImportError:\n    sys.exit(77)\n"
              "kp = create_database(sys.argv[1], password='pw 72')\n"
              "params = kp.kdbx.header.value.dynamic_header.kdf_parameters.data.dict\n"
              "params['M'].value = 1024 * 1024\nparams['I'].value = 2\nparams['P'].value = 2\n"
              "del kp.kdbx.header['data']\n"
              "kp.add_entry(kp.root_group, 'Mail', 'alice', 'secret', url='https://mail.example.com')\n"
              "kp.add_entry(kp.root_group, 'Bank', 'bob', 'hunter2')\n"
              "kp.save()\n";
  }
  const std::string command = "/usr/bin/python3 " + (folder / "make.py").string() + " " + (folder / "db.kdbx").string();
  const int status = std::system(command.c_str());
  // The exit code has a meaning only after a normal exit, so WIFEXITED is asked first.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
    // The skip returns from the case at once, so the folder has to be removed before it.
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << "python3-pykeepass is not installed (scripts/setup)";
  }
  ASSERT_EQ(status, 0);
  std::ifstream file(folder / "db.kdbx", std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const Bytes database((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The database is in memory by now, so the calls below need no file.
  std::filesystem::remove_all(folder);
  // Writes the database, the password and the optional key file in that order. A key file of no
  // bytes is still written as present, which keeps it distinct on the wire from an absent one.
  const auto import = [](Bytes db, std::string master, std::optional<Bytes> key_file) {
    return [db = std::move(db), master = std::move(master), key_file = std::move(key_file)](Writer& w) {
      w.write_bytes(db);
      w.write_text(master);
      w.write_presence(key_file.has_value());
      if (key_file) w.write_bytes(*key_file);
    };
  };
  // The empty database is refused; no password and no key file (a key file
  // of no bytes is none) reach the reader, which finds the key wrong.
  EXPECT_EQ(invalid_input_text(call(72, import({}, "", std::nullopt))),
            std::optional<std::string>("The .kdbx file is empty"));
  // An absent result here means that the reply is not InvalidInput: the call got beyond the
  // argument checks and failed on the key.
  EXPECT_EQ(invalid_input_text(call(72, import(database, "", Bytes{}))), std::nullopt);
  EXPECT_EQ(invalid_input_text(call(72, import(database, "", Bytes{7}))), std::nullopt);
  // Two entries imported, none skipped, an empty list of skip lines and the final zero byte.
  EXPECT_EQ(call(72, import(database, "pw 72", std::nullopt)),
            Bytes{0} + u32_bytes(2) + u32_bytes(0) + u32_bytes(0) + Bytes{0});
  const auto listed = decoded_list<vault::ItemSummary>(call(91, [](Writer& w) { w.write_raw(Bytes{0, 1, 1, 0, 0}); }));
  // The attempts with a wrong key must have added nothing, so the vault holds just the two entries
  // of the last import.
  EXPECT_EQ(listed.size(), 2U);
  safecore::session::core_state().reply_language().set_chinese(true);
}

}  // namespace vault_functions_test
