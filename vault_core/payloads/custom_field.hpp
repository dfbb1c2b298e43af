// Custom fields and attachment references of an item payload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/uuid.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core {
inline namespace payloads {

// How the UI shows and edits a custom field; the value is stored as text
// whatever the kind.
enum class CustomFieldType : std::uint8_t { Text, Password, Email, Url, Phone, Date, Otp, File, Concealed, Multiline };

inline constexpr std::array<std::string_view, 10> custom_field_type_names = {
    "text", "password", "email", "url", "phone", "date", "otp", "file", "concealed", "multiline"};

struct CustomField {
  base::Uuid id{};  // identifies the field within one version of its item
  Text label{};
  CustomFieldType field_type = CustomFieldType::Text;
  Text value{};
  std::uint32_t order = 0;
  friend bool operator==(const CustomField&, const CustomField&) = default;
};

// The encrypted content of the attachment lives in its own file named by the id.
struct AttachmentRef {
  base::Uuid id{};
  Text filename{};
  Text mime_type{};
  std::uint64_t size_bytes = 0;
  std::int64_t created_at = 0;  // Unix ms
  friend bool operator==(const AttachmentRef&, const AttachmentRef&) = default;
};

}  // namespace payloads
}  // namespace vault_core
