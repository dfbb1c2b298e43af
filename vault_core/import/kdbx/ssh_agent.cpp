#include "vault_core/import/kdbx/ssh_agent.hpp"

#include <fmt/format.h>
#include <pugixml.hpp>

#include "base/utf8.hpp"
#include "vault_core/import/convert_helpers.hpp"
#include "vault_core/import/text_language.hpp"
#include "vault_core/ssh_key.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core::import::kdbx {

namespace {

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
  if (equals_ignoring_ascii_case(type, "file") && !file.empty()) return {AgentKeyPlace::Kind::file, std::move(file)};
  if (!attachment.empty()) return {AgentKeyPlace::Kind::attachment, std::move(attachment)};
  if (!file.empty()) return {AgentKeyPlace::Kind::file, std::move(file)};
  return {AgentKeyPlace::Kind::nowhere, {}};
}

AgentKey agent_key(const Entry& entry) {
  const EntryField* settings = entry.attachment(agent_settings_name);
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
  if (!base::is_valid_utf8(text) || !read_ssh_private_key_public_part(text))
    return AgentKeyLost{Why::unreadable_key, std::move(place.name)};
  AgentKeyFound found{key->key.view(), {}};
  found.body.private_key = Text(text);
  if (const auto password = entry.text("Password"); password && !password->empty())
    found.body.passphrase = Text(*password);
  found.body.notes = trimmed_text(entry.text("Notes").value_or(""));
  complete_ssh_key(found.body);
  return found;
}

std::string agent_key_lost_line(std::string_view title, const AgentKeyLost& lost) {
  const std::string shown_title = base::lossy_utf8(title);
  const std::string name = base::lossy_utf8(lost.name);
  std::string_view chinese, english;
  switch (lost.why) {
    case AgentKeyLost::Why::unreadable_settings:
      chinese = "“{}”:SSH 代理设置「{}」无法读取,已作为登录项连同附件导入";
      english = "“{}”: its SSH agent settings “{}” could not be read; it was imported as a login with its attachments";
      break;
    case AgentKeyLost::Why::absent_attachment:
      chinese = "“{}”:SSH 代理设置所指的密钥附件「{}」不在该条目中,已作为登录项连同附件导入";
      english =
          "“{}”: its SSH agent settings name the key attachment “{}”, which the entry does not hold; it was imported "
          "as a login with its attachments";
      break;
    case AgentKeyLost::Why::outside_file:
      chinese = "“{}”:SSH 密钥是数据库之外的文件「{}」,无法随数据库导入;已作为登录项导入,请从该文件添加密钥";
      english =
          "“{}”: its SSH key is the file “{}” outside the database, which an import of the database cannot bring in; "
          "it was imported as a login. Add the key from that file";
      break;
    case AgentKeyLost::Why::unreadable_key:
      chinese = "“{}”:SSH 密钥附件「{}」不是可读取的 OpenSSH 或 PEM 私钥,已作为登录项导入,密钥保留为附件";
      english =
          "“{}”: its SSH key attachment “{}” is not an OpenSSH or PEM private key that can be read here; it was "
          "imported as a login with the key as an attachment";
      break;
  }
  return fmt::format(fmt::runtime(localized(chinese, english)), shown_title, name);
}

}  // namespace vault_core::import::kdbx
