// Custom fields and attachment references of an item payload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json/descriptors.hpp"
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

// Serialized forms: keys in field order, which is also the positional order.
template <>
struct base::json::Enum<vault_core::CustomFieldType> {
  static constexpr std::string_view name = "CustomFieldType";
  static constexpr auto members = vault_core::custom_field_type_names;
  static constexpr bool accepts_empty_object = false;
};

template <>
struct base::json::Record<vault_core::CustomField> {
  using T = vault_core::CustomField;
  static constexpr std::string_view name = "CustomField";
  static constexpr auto fields =
      std::make_tuple(required("id", &T::id), required("label", &T::label), required("field_type", &T::field_type),
                      required("value", &T::value), defaulted("order", &T::order));
};

template <>
struct base::json::Record<vault_core::AttachmentRef> {
  using T = vault_core::AttachmentRef;
  static constexpr std::string_view name = "AttachmentRef";
  static constexpr auto fields =
      std::make_tuple(required("id", &T::id), required("filename", &T::filename), required("mime_type", &T::mime_type),
                      required("size_bytes", &T::size_bytes), required("created_at", &T::created_at));
};
