// The item records of command-line and AI replies: the summary of a listing
// and the detail of a read, built from an item's manifest entry and its
// decrypted payload, and written in their wire form (absent optional
// members left out) from their descriptors in pipe_records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/secret.hpp"
#include "pipe_records/item_replies.hpp"
#include "vault_core/payloads/item_payload.hpp"
#include "vault_core/records/manifest_payload.hpp"

namespace vault_core::manager {
struct AccountTexts;
}

namespace base::json {
class Writer;
}

namespace safecore::socket_requests {

// Shared with the command-line client, which reads them.
using pipe_records::CliCustomField;
using pipe_records::CliItemDetail;
using pipe_records::CliItemSummary;
using pipe_records::CliListPage;
using pipe_records::CliListReply;

// A login's user name and URL texts, an e-mail account's address; nothing for other kinds.
struct UsernameAndUrls {
  std::optional<base::SecretString> username;
  std::vector<base::SecretString> urls;
};
UsernameAndUrls body_username_and_urls(const vault_core::ItemBody& body);

// From the account texts the vault's session index keeps, so a listing decrypts no item it has read before.
CliItemSummary summary_of(const vault_core::ItemMetadata& entry, const vault_core::manager::AccountTexts& account);

// Every member but the selected field, which field selection fills.
CliItemDetail detail_of(const base::Uuid& id, const vault_core::ItemPayload& payload);

void write_summary(base::json::Writer& writer, const CliItemSummary& summary);
void write_listing(base::json::Writer& writer, const CliListReply& listing);
void write_listing_page(base::json::Writer& writer, const CliListPage& page);
void write_detail(base::json::Writer& writer, const CliItemDetail& detail);

}  // namespace safecore::socket_requests
