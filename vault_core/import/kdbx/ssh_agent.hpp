// SSH keys kept for an SSH agent in a KeePass entry: KeeAgent, and
// KeePassXC's agent, which writes the same settings, store an attachment
// "KeeAgent.settings" holding an XML EntrySettings document whose Location
// names the private key, either another attachment of the entry or a file
// outside the database.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "vault_core/import/kdbx/database.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/types/network_bodies.hpp"

namespace vault_core::import::kdbx {

inline constexpr std::string_view agent_settings_name = "KeeAgent.settings";

// Where an entry's agent settings say its key is.
struct AgentKeyPlace {
  enum class Kind : std::uint8_t { attachment, file, nowhere, unreadable };
  Kind kind = Kind::nowhere;
  std::string name;  // the attachment's name or the file's path
};

// Reads the settings document in the encodings the agents write it in
// (UTF-16 with or without a byte-order mark, UTF-8).
AgentKeyPlace read_agent_settings(std::span<const std::uint8_t> document);

// The key read from the attachment its settings name, completed as a key
// made here is; the entry's password is the key's passphrase.
struct AgentKeyFound {
  std::string_view attachment;
  SshKeyBody body;
};

// Why an entry with agent settings stays a login.
struct AgentKeyLost {
  enum class Why : std::uint8_t { unreadable_settings, absent_attachment, outside_file, unreadable_key };
  Why why;
  std::string name;  // the attachment or file the settings name
};

// Nothing (monostate) for an entry without agent settings or whose settings
// name no key.
using AgentKey = std::variant<std::monostate, AgentKeyFound, AgentKeyLost>;
AgentKey agent_key(const Entry& entry);

// The import's line for an entry whose key stayed behind, in the text language.
std::string agent_key_lost_line(std::string_view title, const AgentKeyLost& lost, const Texts& texts);

}  // namespace vault_core::import::kdbx
