/*
 * Finds the SSH key that an entry's agent settings name and turns it into the body of an SSH key
 * item. The settings are an XML attachment that gives the key's place, either another attachment
 * of the same entry or a file outside the database. The outcome is one of three: no key is meant,
 * a key was found, or a key was meant but cannot be had. In the last case the reason and name kept
 * with it are later worded as a line for the user.
 */
#include "vault_core/import/kdbx/ssh_agent.hpp"

#include <fmt/format.h>
#include <pugixml.hpp>

#include "base/utf8.hpp"
#include "vault_core/import/convert_helpers.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/ssh_key.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core::import::kdbx {

namespace {

// pugixml gives an empty string for a missing node, so an absent element and an empty one read
// alike.
std::string trimmed_value(const pugi::xml_node& node) { return std::string(trim_white_space(node.child_value())); }

std::string_view as_text(const base::SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

AgentKeyPlace read_agent_settings(std::span<const std::uint8_t> document) {
  pugi::xml_document doc;
  // pugixml tells UTF-16 from UTF-8 by the byte-order mark or the first "<?".
  if (!doc.load_buffer(document.data(), document.size(), pugi::parse_default, pugi::encoding_auto))
    return {AgentKeyPlace::Kind::unreadable, {}};
  const pugi::xml_node settings = doc.child("EntrySettings");
  if (!settings) return {AgentKeyPlace::Kind::unreadable, {}};
  const pugi::xml_node location = settings.child("Location");
  const std::string type = trimmed_value(location.child("SelectedType"));
  std::string attachment = trimmed_value(location.child("AttachmentName"));
  std::string file = trimmed_value(location.child("FileName"));
  // The selected type counts only when it is "file" and a file name is there. Otherwise whichever
  // name is filled in decides, the attachment first: type "file" with only an attachment name
  // still gives the attachment.
  if (equals_ignoring_ascii_case(type, "file") && !file.empty()) return {AgentKeyPlace::Kind::file, std::move(file)};
  if (!attachment.empty()) return {AgentKeyPlace::Kind::attachment, std::move(attachment)};
  if (!file.empty()) return {AgentKeyPlace::Kind::file, std::move(file)};
  return {AgentKeyPlace::Kind::nowhere, {}};
}

AgentKey agent_key(const Entry& entry) {
  const EntryField* settings = entry.attachment(agent_settings_name);
  // An entry without settings has no agent key, which is not a loss and so produces no message.
  if (settings == nullptr || !settings->data) return std::monostate{};
  AgentKeyPlace place = read_agent_settings(*settings->data);
  using Why = AgentKeyLost::Why;
  switch (place.kind) {
    case AgentKeyPlace::Kind::nowhere: return std::monostate{};
    case AgentKeyPlace::Kind::unreadable:
      return AgentKeyLost{Why::unreadable_settings, std::string(agent_settings_name)};
    case AgentKeyPlace::Kind::file: return AgentKeyLost{Why::outside_file, std::move(place.name)};
    case AgentKeyPlace::Kind::attachment: break;
  }
  const EntryField* key = entry.attachment(place.name);
  if (key == nullptr || !key->data) return AgentKeyLost{Why::absent_attachment, std::move(place.name)};
  const std::string_view text = as_text(*key->data);
  // The text is checked for UTF-8 first; the key reader is not called on other bytes.
  if (!base::is_valid_utf8(text) || !read_ssh_private_key_public_part(text))
    return AgentKeyLost{Why::unreadable_key, std::move(place.name)};
  AgentKeyFound found{key->key.view(), {}};
  found.body.private_key = Text(text);
  // The entry's password serves as the key's passphrase. An empty one is left out, so the key does
  // not appear to have a passphrase.
  if (const auto password = entry.text("Password"); password && !password->empty())
    found.body.passphrase = Text(*password);
  found.body.notes = trimmed_text(entry.text("Notes").value_or(""));
  // Comes last, when the private key, passphrase and notes are in place.
  complete_ssh_key(found.body);
  return found;
}

std::string agent_key_lost_line(std::string_view title, const AgentKeyLost& lost, const Texts& texts) {
  // Titles and names come from the database and may hold invalid UTF-8, so both are made
  // displayable before they go into a message.
  const std::string shown_title = base::lossy_utf8(title);
  const std::string name = base::lossy_utf8(lost.name);
  switch (lost.why) {
    case AgentKeyLost::Why::unreadable_settings: return texts.agent_settings_unreadable(shown_title, name);
    case AgentKeyLost::Why::absent_attachment: return texts.agent_key_absent(shown_title, name);
    case AgentKeyLost::Why::outside_file: return texts.agent_key_outside(shown_title, name);
    case AgentKeyLost::Why::unreadable_key: return texts.agent_key_unreadable(shown_title, name);
  }
  // Reached only if `why` holds none of the listed values. The switch has no default, so compilers
  // can warn when a new reason is not handled.
  return texts.agent_settings_unreadable(shown_title, name);
}

}  // namespace vault_core::import::kdbx
