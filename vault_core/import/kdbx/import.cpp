#include "vault_core/import/kdbx/import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <utility>

#include "base/encoding.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "vault_core/import/convert_helpers.hpp"
#include "vault_core/import/kdbx/references.hpp"
#include "vault_core/import/kdbx/ssh_agent.hpp"
#include "vault_core/import/one_pux/import.hpp"
#include "vault_core/import/refusal.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/manager/attachment_limit.hpp"
#include "vault_core/manager/import_progress.hpp"

namespace vault_core::import::kdbx {

namespace kdbx_import_impl {

// The refusal's kind of a failed open; a file without KeePass's signature
// is named by what it looks like.
ImportRefusal refusal_for(std::span<const std::uint8_t> database, OpenFault fault) {
  switch (fault) {
    case OpenFault::damaged: return ImportRefusal::keepass_damaged;
    case OpenFault::key_derivation_too_costly: return ImportRefusal::keepass_key_derivation_too_costly;
    // Their own sentence says what to do.
    case OpenFault::old_format:
    case OpenFault::unsupported_version:
    case OpenFault::header_digest_differs:
    case OpenFault::recorded_header_hash_differs:
    case OpenFault::wrong_key: return ImportRefusal::none;
    case OpenFault::not_keepass: break;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(database.data()), database.size());
  return import::refusal_of(bytes, {FileShape::kdbx}, ImportRefusal::not_keepass);
}

// The reader's reason in the user's words: the faults that have a sentence
// of their own get it, the rest keep the reader's text.
std::string reason_of(const OpenFailure& failure, const Texts& texts) {
  switch (failure.fault) {
    case OpenFault::old_format: return std::string(texts.kdbx_version_1());
    case OpenFault::unsupported_version: return texts.kdbx_version(failure.major_version, failure.minor_version);
    case OpenFault::header_digest_differs:
    case OpenFault::recorded_header_hash_differs: return std::string(texts.kdbx_header_hash());
    case OpenFault::damaged:
    case OpenFault::not_keepass:
    case OpenFault::key_derivation_too_costly:
    case OpenFault::wrong_key: break;
  }
  return failure.text;
}

VaultError open_error(std::span<const std::uint8_t> database, const OpenFailure& failure, const Texts& texts) {
  if (failure.fault == OpenFault::wrong_key)
    return VaultError::crypto(crypto_core::CryptoError(crypto_core::CryptoError::Kind::Decrypt));
  VaultError error = VaultError::invalid_data(texts.kdbx_unreadable(reason_of(failure, texts)));
  return std::move(error).refused_as(refusal_for(database, failure.fault));
}

constexpr std::array<std::string_view, 6> standard_keys{"Title", "UserName", "Password", "URL", "Notes", "otp"};
// An SSH key's body holds no user name, address or one-time code: those stay custom fields.
constexpr std::array<std::string_view, 3> ssh_key_taken_keys{"Title", "Password", "Notes"};

// The one-time code an entry keeps in the older forms: KeePassXC's "TOTP Seed"
// with "TOTP Settings" ("period;digits"), KeePass's "TimeOtp-Secret-Base32"
// with "TimeOtp-Length", "TimeOtp-Period" and "TimeOtp-Algorithm". `used`
// names the fields it was made of, which then leave no custom field.
struct LegacyOtp {
  Text uri;
  std::vector<std::string_view> used;
};

std::optional<unsigned> small_number(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view t = trim_white_space(*text);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size() || value == 0 || value > 86400) return std::nullopt;
  return value;
}

Text otp_uri(std::string_view secret, unsigned period, unsigned digits, std::string_view algorithm) {
  if (period == 30 && digits == 6 && algorithm == "SHA1") return Text(secret);
  return Text(fmt::format("otpauth://totp/KeePass?secret={}&period={}&digits={}&algorithm={}", secret, period, digits,
                          algorithm));
}

// KeePass 2 keeps a time-based code's secret in one of four forms.
constexpr std::array<std::string_view, 4> time_otp_secret_keys{"TimeOtp-Secret-Base32", "TimeOtp-Secret-Hex",
                                                               "TimeOtp-Secret-Base64", "TimeOtp-Secret"};
// And a counter-based one's, which gives no code here: kept as text.
constexpr std::array<std::string_view, 4> hmac_otp_secret_keys{"HmacOtp-Secret-Base32", "HmacOtp-Secret-Hex",
                                                               "HmacOtp-Secret-Base64", "HmacOtp-Secret"};

struct TimeOtpSecret {
  std::string_view key;  // the field it came from
  std::string base32;
};

// The first non-blank KeePass 2 secret as Base32; none when there is none
// or it does not decode (the fields then stay as they are, with a word).
std::optional<TimeOtpSecret> time_otp_secret(const Entry& entry) {
  for (const std::string_view key : time_otp_secret_keys) {
    const auto value = entry.text(key);
    if (!value || trim_white_space(*value).empty()) continue;
    const std::string_view text = trim_white_space(*value);
    std::string base32;
    if (key == "TimeOtp-Secret-Base32") {
      base32 = std::string(text);
    } else if (key == "TimeOtp-Secret") {
      base32 = base32_of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } else {
      auto bytes = key == "TimeOtp-Secret-Hex" ? base::hex_decode(text)
                                               : base::base64_decode(text, base::Base64Form::standard_padded);
      if (!bytes || bytes->empty()) return std::nullopt;
      base32 = base32_of(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
    }
    if (!is_time_code(base32)) return std::nullopt;
    return TimeOtpSecret{key, std::move(base32)};
  }
  return std::nullopt;
}

std::optional<LegacyOtp> legacy_otp(const Entry& entry) {
  if (const auto seed = entry.text("TOTP Seed"); seed && !trim_white_space(*seed).empty()) {
    unsigned period = 30, digits = 6;
    LegacyOtp otp;
    otp.used.push_back("TOTP Seed");
    if (const auto settings = entry.text("TOTP Settings")) {
      const std::string_view s = trim_white_space(*settings);
      const std::size_t semicolon = s.find(';');
      const auto p = small_number(s.substr(0, semicolon));
      const auto d =
          semicolon == std::string_view::npos ? std::optional<unsigned>(6) : small_number(s.substr(semicolon + 1));
      // Steam's five-letter codes ("30;S") have no standard form: the fields stay as they are.
      if (!p || !d || *d < 6 || *d > 10) return std::nullopt;
      period = *p;
      digits = *d;
      otp.used.push_back("TOTP Settings");
    }
    otp.uri = otp_uri(trim_white_space(*seed), period, digits, "SHA1");
    return otp;
  }
  if (auto secret = time_otp_secret(entry)) {
    LegacyOtp otp;
    otp.used.push_back(secret->key);
    unsigned period = 30, digits = 6;
    std::string_view algorithm = "SHA1";
    if (const auto length = entry.text("TimeOtp-Length")) {
      const auto d = small_number(length);
      if (!d || *d < 6 || *d > 10) return std::nullopt;
      digits = *d;
      otp.used.push_back("TimeOtp-Length");
    }
    if (const auto seconds = entry.text("TimeOtp-Period")) {
      const auto p = small_number(seconds);
      if (!p) return std::nullopt;
      period = *p;
      otp.used.push_back("TimeOtp-Period");
    }
    if (const auto named = entry.text("TimeOtp-Algorithm")) {
      const std::string_view a = trim_white_space(*named);
      if (a == "HMAC-SHA-1")
        algorithm = "SHA1";
      else if (a == "HMAC-SHA-256")
        algorithm = "SHA256";
      else if (a == "HMAC-SHA-512")
        algorithm = "SHA512";
      else
        return std::nullopt;
      otp.used.push_back("TimeOtp-Algorithm");
    }
    otp.uri = otp_uri(secret->base32, period, digits, algorithm);
    return otp;
  }
  return std::nullopt;
}

// The host of an address ("https://user@host:8080/path" gives "host").
std::optional<std::string_view> url_host(std::string_view url) {
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (const std::size_t at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  if (!url.starts_with('[')) url = url.substr(0, url.find(':'));
  url = trim_white_space(url);
  if (url.empty()) return std::nullopt;
  return url;
}

OptionalText trimmed_field(const Entry& entry, std::string_view key) {
  const auto text = entry.text(key);
  if (!text) return std::nullopt;
  const std::string_view t = trim_white_space(*text);
  if (t.empty()) return std::nullopt;
  return Text(t);
}

// Every text field the body did not take. A protected value that is not
// UTF-8 is kept too: the payload's repair marks its damaged bytes and names the item.
VaultResult<List<CustomField>> custom_fields(const Entry& entry, const std::vector<std::string_view>& taken) {
  List<CustomField> out;
  for (const EntryField& field : entry.fields) {
    if (field.kind == FieldKind::attached_data) continue;
    if (std::find(taken.begin(), taken.end(), field.key.view()) != taken.end()) continue;
    if (field.text.empty()) continue;
    auto id = base::generate_uuid_v7();
    if (!id) return std::unexpected(VaultError::crypto(crypto_core::CryptoError(crypto_core::CryptoError::Kind::Rng)));
    const auto type = field.kind == FieldKind::protected_text ? CustomFieldType::Concealed : CustomFieldType::Text;
    out.push_back(CustomField{*id, field.key, type, field.text, 0});
  }
  return out;
}

TextList tags_of(const CollectedEntry& collected) {
  TextList tags;
  auto add = [&](std::string_view name) {
    const std::string_view t = trim_white_space(name);
    if (t.empty()) return;
    if (std::none_of(tags.begin(), tags.end(), [&](const Text& have) { return have.view() == t; }))
      tags.emplace_back(t);
  };
  for (std::string_view name : collected.path)
    if (name != "Root") add(name);
  for (const base::SecretString& tag : collected.entry->tags) add(tag.view());
  return tags;
}

LoginBody login_body(const Entry& entry) {
  LoginBody body;
  body.username = trimmed_field(entry, "UserName");
  if (const auto password = entry.text("Password"); password && !password->empty()) body.password = Text(*password);
  if (auto url = trimmed_field(entry, "URL")) body.urls.push_back(LoginUrl{std::move(*url), UrlMatchMode::BaseDomain});
  if (const auto otp = entry.text("otp"))
    body.totp = Text(*otp);
  else if (auto legacy = legacy_otp(entry))
    body.totp = std::move(legacy->uri);
  body.notes = trimmed_field(entry, "Notes");
  return body;
}

// The title, else the address's host, else the user name; an entry with
// nothing but a password or notes is still worth keeping.
OptionalText entry_title(const Entry& entry, const Texts& texts) {
  if (auto title = trimmed_field(entry, "Title")) return title;
  if (auto url = trimmed_field(entry, "URL"))
    if (const auto host = url_host(url->view())) return Text(*host);
  if (auto user = trimmed_field(entry, "UserName")) return user;
  const bool has_content = std::any_of(entry.fields.begin(), entry.fields.end(), [](const EntryField& f) {
    return f.key.view() != "Title" && (f.kind == FieldKind::attached_data || !trim_white_space(f.text.view()).empty());
  });
  if (has_content) return Text(texts.untitled());
  return std::nullopt;
}

// What an entry becomes: its body, the text fields the body holds and the
// attachments it used up.
struct EntryShape {
  ItemBody body;
  std::vector<std::string_view> taken;
  std::vector<std::string_view> used_attachments;
  bool code_kept_as_text = false;  // a one-time code this program cannot make stays in its fields
};

// KeePassXC's link for Steam's five-letter codes, which have no standard form.
bool is_steam_link(std::string_view link) {
  const std::size_t query = link.find('?');
  if (query == std::string_view::npos) return false;
  std::string_view rest = link.substr(query + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    if (rest.substr(0, amp) == "encoder=steam") return true;
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
  }
  return false;
}

// KeePassXC (and KeePass2Android) keep an entry's further addresses as
// "KP2A_URL", "KP2A_URL_1", ...: they are the login's further URLs.
bool is_further_url_key(std::string_view key) {
  if (key == "KP2A_URL") return true;
  if (!key.starts_with("KP2A_URL_") || key.size() == 9) return false;
  return std::all_of(key.begin() + 9, key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void add_further_urls(const Entry& entry, LoginBody& body, std::vector<std::string_view>& taken) {
  for (const EntryField& field : entry.fields) {
    if (field.kind == FieldKind::attached_data || !is_further_url_key(field.key.view())) continue;
    taken.push_back(field.key.view());
    const std::string_view url = trim_white_space(field.text.view());
    if (!url.empty()) body.urls.push_back(LoginUrl{Text(url), UrlMatchMode::BaseDomain});
  }
}

bool has_legacy_code_fields(const Entry& entry) {
  auto set = [&](std::string_view key) {
    const auto value = entry.text(key);
    return value && !trim_white_space(*value).empty();
  };
  return set("TOTP Seed") || std::any_of(time_otp_secret_keys.begin(), time_otp_secret_keys.end(), set) ||
         std::any_of(hmac_otp_secret_keys.begin(), hmac_otp_secret_keys.end(), set);
}

EntryShape entry_shape(const Entry& entry, AgentKey& agent) {
  if (auto* found = std::get_if<AgentKeyFound>(&agent))
    return EntryShape{ItemBody(std::move(found->body)),
                      {ssh_key_taken_keys.begin(), ssh_key_taken_keys.end()},
                      {agent_settings_name, found->attachment}};
  EntryShape shape{ItemBody(login_body(entry)), {standard_keys.begin(), standard_keys.end()}, {}};
  add_further_urls(entry, *shape.body.get_if<LoginBody>(), shape.taken);
  if (const auto otp = entry.text("otp")) {
    if (is_steam_link(*otp) || !is_time_code(*otp)) {
      // Kept as the entry's own field, not as a code that would never be right.
      shape.body.get_if<LoginBody>()->totp = std::nullopt;
      std::erase(shape.taken, std::string_view("otp"));
      shape.code_kept_as_text = true;
    }
    return shape;
  }
  if (const auto legacy = legacy_otp(entry))
    shape.taken.insert(shape.taken.end(), legacy->used.begin(), legacy->used.end());
  else
    shape.code_kept_as_text = has_legacy_code_fields(entry);
  return shape;
}

std::string code_kept_as_text_line(std::string_view title, const Texts& texts) {
  return texts.kdbx_otp_as_text(base::lossy_utf8(title));
}

std::string missing_attachment_line(std::string_view title, std::string_view name, const Texts& texts) {
  return texts.kdbx_attachment_missing(base::lossy_utf8(title), base::lossy_utf8(name));
}

struct Walk {
  const manager::VaultManager& vault;
  const manager::VaultKeys& keys;
  const Texts& texts;
  ImportResultDto result{};
  const CreateItem* create = nullptr;  // for entries whose id nothing needs afterwards
  manager::ItemsAlreadyHere* known = nullptr;
  std::uint64_t attachments_done = 0;  // of the entry at hand, for the import's progress
};

// The entry's attached files: with the entry itself, its steps of the
// import's progress.
std::uint64_t attachment_count(const Entry& entry) {
  return static_cast<std::uint64_t>(std::count_if(entry.fields.begin(), entry.fields.end(), [](const EntryField& f) {
    return f.kind == FieldKind::attached_data && f.data;
  }));
}

// Whether the entry has files that become attachments of its new item.
bool has_attachments(const Entry& entry, const std::vector<std::string_view>& used) {
  return std::any_of(entry.fields.begin(), entry.fields.end(), [&](const EntryField& field) {
    return field.kind == FieldKind::attached_data && field.data &&
           std::find(used.begin(), used.end(), field.key.view()) == used.end();
  });
}

// The innermost group the entry sits in, as its lines name it.
OptionalText group_of(const CollectedEntry& collected) {
  for (auto it = collected.path.rbegin(); it != collected.path.rend(); ++it)
    if (*it != "Root")
      if (auto name = trimmed_text(*it)) return name;
  return std::nullopt;
}

// A reference is kept as its text when it names no entry; the user is told
// which entry, so a wrong password is never taken for the real one.
std::string unresolved_reference_line(const Entry& entry, std::uint64_t n, const Texts& texts) {
  if (auto title = trimmed_field(entry, "Title")) return texts.kdbx_reference_kept(base::lossy_utf8(title->view()));
  return item_line(texts, n, std::nullopt, std::nullopt, texts.reason_reference_kept());
}

// All of the entry's attachments in one change of the item: one new
// version for the lot, so the cost grows with the attachments, not with
// their square.
void add_attachments(Walk& walk, const std::string& label, const base::Uuid& item_id, const Entry& entry,
                     const std::vector<std::string_view>& used) {
  std::vector<manager::ItemAttachments::NewAttachment> attachments;
  for (const EntryField& field : entry.fields) {
    if (field.kind != FieldKind::attached_data || !field.data) continue;
    const std::string_view name = field.key.view();
    if (std::find(used.begin(), used.end(), name) != used.end()) continue;
    attachments.push_back({name, one_pux::mime_type_for(name), *field.data});
  }
  if (attachments.empty()) return;
  auto added = walk.vault.attachments().add_attachments(walk.keys, item_id, attachments, [&walk] {
    ++walk.attachments_done;
    manager::import_progress_step();
  });
  if (!added) {
    for (const auto& attachment : attachments)
      walk.result.messages.push_back(label +
                                     walk.texts.kdbx_attachment_failed(attachment.filename, added.error().describe()));
    return;
  }
  for (const std::size_t refused : *added)
    walk.result.messages.push_back(
        label +
        walk.texts.kdbx_attachment_failed(attachments[refused].filename, manager::attachment_too_large().describe()));
}

void import_entry(Walk& walk, std::uint64_t n, const CollectedEntry& collected) {
  const Texts& texts = walk.texts;
  const Entry& entry = *collected.entry;
  auto title = entry_title(entry, texts);
  const OptionalText group = group_of(collected);
  if (!title) return walk.result.skip(item_line(texts, n, std::nullopt, group, texts.reason_no_title()));
  const std::string label = item_label(texts, n, title, group);
  AgentKey agent = agent_key(entry);
  EntryShape shape = entry_shape(entry, agent);
  ItemPayload payload;
  payload.title = std::move(*title);
  payload.body = std::move(shape.body);
  payload.subtitle = payload.body.subtitle();
  payload.tags = tags_of(collected);
  std::string shown_title;
  const bool needs_id = collected.in_recycle_bin || has_attachments(entry, shape.used_attachments);
  bool already_here = false;
  // The new item's id, when something below still needs it.
  VaultResult<std::optional<base::Uuid>> created = [&]() -> VaultResult<std::optional<base::Uuid>> {
    auto fields = custom_fields(entry, shape.taken);
    if (!fields) return std::unexpected(fields.error());
    payload.custom_fields = std::move(*fields);
    keep_valid_utf8(payload, walk.result, texts);
    shown_title = payload.title.view();
    if (walk.create != nullptr && !needs_id) {
      if (auto queued = (*walk.create)(std::move(payload)); !queued) return std::unexpected(queued.error());
      return std::nullopt;
    }
    // Its attachments and its place in the trash came in with it the first time.
    if (walk.known != nullptr && walk.known->holds(payload, collected.in_recycle_bin)) {
      already_here = true;
      return std::nullopt;
    }
    auto record = walk.vault.edits().create_item(walk.keys, std::move(payload));
    if (!record) return std::unexpected(record.error());
    return record->id;
  }();
  if (!created) return walk.result.skip(label + std::string(texts.save_failed()) + created.error().describe());
  if (already_here) return;
  walk.result.count_imported();
  if (const auto* lost = std::get_if<AgentKeyLost>(&agent))
    walk.result.messages.push_back(agent_key_lost_line(shown_title, *lost, texts));
  if (shape.code_kept_as_text) walk.result.messages.push_back(code_kept_as_text_line(shown_title, texts));
  for (const base::SecretString& name : entry.missing_attachments)
    walk.result.messages.push_back(missing_attachment_line(shown_title, name.view(), texts));
  if (!*created) return;
  add_attachments(walk, label, **created, entry, shape.used_attachments);
  // What was deleted in KeePass stays deleted here, in the trash.
  if (collected.in_recycle_bin)
    if (auto trashed = walk.vault.edits().trash_item(walk.keys, **created); !trashed)
      walk.result.messages.push_back(label + std::string(texts.trash_failed()) + trashed.error().describe());
}

}  // namespace kdbx_import_impl

void collect_entries(const Group& group, std::vector<std::string_view>& path, std::vector<CollectedEntry>& out,
                     bool in_recycle_bin) {
  for (const GroupChild& child : group.children) {
    if (const auto* sub = std::get_if<std::unique_ptr<Group>>(&child)) {
      // Below the bin, the tags are the groups under it.
      const bool bin = (*sub)->recycle_bin && !in_recycle_bin;
      if (!bin) path.push_back((*sub)->name.view());
      collect_entries(**sub, path, out, in_recycle_bin || (*sub)->recycle_bin);
      if (!bin) path.pop_back();
    } else {
      out.push_back(CollectedEntry{path, &std::get<Entry>(child), in_recycle_bin});
    }
  }
}

VaultResult<Database> open_with_credentials(std::span<const std::uint8_t> database, std::string_view password,
                                            std::optional<std::span<const std::uint8_t>> key_file, Language language,
                                            const ReadLimits& limits) {
  const Texts& texts = Texts::of(language);
  DatabaseKey key;
  if (key_file) {
    if (auto read = key.read_key_file(*key_file); !read)
      return std::unexpected(VaultError::invalid_data(fmt::format("keyfile invalid: {}", read.error())));
    if (password.empty()) {
      // A database protected by its key file alone has no password part.
      auto opened = open_database(database, key, limits);
      if (opened) return std::move(*opened);
      if (opened.error().fault != OpenFault::wrong_key)
        return std::unexpected(kdbx_import_impl::open_error(database, opened.error(), texts));
    }
  }
  key.set_password(password);
  auto opened = open_database(database, key, limits);
  if (!opened && password.empty() && !key_file && opened.error().fault == OpenFault::wrong_key) {
    // A database saved with no key at all has no password part either.
    key.clear_password();
    opened = open_database(database, key, limits);
  }
  if (!opened) return std::unexpected(kdbx_import_impl::open_error(database, opened.error(), texts));
  return std::move(*opened);
}

namespace {

VaultResult<ImportResultDto> walk_entries(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                          const Database& database, const CreateItem* create, Language language,
                                          manager::ItemsAlreadyHere* known) {
  const Texts& texts = Texts::of(language);
  std::vector<std::string_view> path;
  std::vector<CollectedEntry> entries;
  collect_entries(database.root, path, entries);
  std::deque<Entry> resolved;
  const std::vector<std::size_t> unresolved = resolve_references(database.root, entries, resolved);
  kdbx_import_impl::Walk walk{vault, keys, texts, {}, create, known};
  std::uint64_t steps = 0;
  for (const CollectedEntry& collected : entries) steps += 1 + kdbx_import_impl::attachment_count(*collected.entry);
  manager::import_progress_start(steps);
  std::uint64_t n = 0;
  for (const CollectedEntry& collected : entries) {
    walk.attachments_done = 0;
    kdbx_import_impl::import_entry(walk, ++n, collected);
    // The entry, and the files it did not store (skipped, a key, a failure).
    const std::uint64_t files = kdbx_import_impl::attachment_count(*collected.entry);
    manager::import_progress_step(1 + files - std::min(files, walk.attachments_done));
  }
  for (const std::size_t index : unresolved)
    walk.result.messages.push_back(
        kdbx_import_impl::unresolved_reference_line(*entries[index].entry, index + 1, texts));
  return std::move(walk.result);
}

}  // namespace

VaultResult<ImportResultDto> import_opened(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                           const Database& database, Language language) {
  return walk_entries(vault, keys, database, nullptr, language, nullptr);
}

VaultResult<ImportResultDto> import_opened(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                           const Database& database, const CreateItem& create, Language language,
                                           manager::ItemsAlreadyHere* known) {
  return walk_entries(vault, keys, database, &create, language, known);
}

VaultResult<ImportResultDto> import_entries(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                            std::span<const std::uint8_t> database, std::string_view password,
                                            std::optional<std::span<const std::uint8_t>> key_file, Language language) {
  auto opened = open_with_credentials(database, password, key_file, language);
  if (!opened) return std::unexpected(opened.error());
  return import_opened(vault, keys, *opened, language);
}

}  // namespace vault_core::import::kdbx
