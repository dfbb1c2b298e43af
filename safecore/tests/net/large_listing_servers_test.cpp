// Listings larger than any text reply may be (10 MiB) through real WebDAV
// servers: many small blob files are made directly in the served folder, a
// counting proxy shows the reply's size, and the store lists every one of
// them, reading the reply as a stream. The full size of a 50,000-item vault
// runs under the label "long".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/tests/temp_dir.hpp"
#include "safecore/net/http_agent.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/net/support/fault_proxy.hpp"
#include "safecore/webdav/webdav_store.hpp"

namespace large_listing_servers_test {

namespace fs = std::filesystem;
using dav_servers::DavKind;

constexpr std::string_view vault = "0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b";

int port_of(const std::string& origin) { return std::stoi(origin.substr(origin.rfind(':') + 1)); }

// `count` blob files named by 64 hexadecimal digits, as item blobs are.
// They are names of one file: a server lists each name with the file's
// size and time all the same, and tens of thousands of links are made and
// removed for a fraction of what as many files cost.
void make_blobs(const fs::path& items, std::size_t count) {
  fs::create_directories(items);
  const auto name = [&](std::size_t n) { return items / fmt::format("{:064x}.blob", n * 2654435761u + 1); };
  std::ofstream(name(0)) << "blob";
  for (std::size_t n = 1; n < count; ++n) fs::create_hard_link(name(0), name(n));
}

struct Listing {
  DavKind kind;
  std::size_t files;
};

void PrintTo(const Listing& listing, std::ostream* out) {
  *out << dav_servers::name_of(listing.kind) << " " << listing.files;
}

class LargeListing : public ::testing::TestWithParam<Listing> {
 protected:
  void check() {
    dav.emplace(GetParam().kind, folder.path());
    if (const auto missing = dav->missing_program(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
    ASSERT_TRUE(dav->running()) << dav->log();
    make_blobs(dav->root() / "vaults" / vault / "items", GetParam().files);
    fault_proxy::FaultProxy proxy(port_of(dav->origin()));
    auto store = safecore::webdav::WebDavStore::create({proxy.origin() + "/vaults", std::string(dav_servers::user),
                                                        base::SecretString(std::string(dav_servers::password)), "",
                                                        std::nullopt});
    ASSERT_TRUE(store) << store.error().display();
    proxy.count_from_zero();
    auto listed = (*store)->list();
    ASSERT_TRUE(listed) << listed.error().display();
    EXPECT_EQ(listed->size(), GetParam().files);
    EXPECT_TRUE(std::ranges::all_of(*listed, [](const auto& entry) {
      return entry.path.starts_with(std::string(vault) + "/items/") && entry.size == 4 && entry.modified_at > 0;
    }));
    std::uint64_t largest = 0;
    for (const auto& exchange : proxy.exchanges()) largest = std::max(largest, exchange.bytes);
    EXPECT_GT(largest, safecore::net::text_reply_limit) << "the listing is no larger than a text reply may be";

    // The folder alone, as the sweep and the size index ask for it.
    auto under = (*store)->list_under(std::string(vault) + "/items/");
    ASSERT_TRUE(under) << under.error().display();
    EXPECT_EQ(under->size(), GetParam().files);
  }

  base::testing::TempDir folder{"orbalen-large-listing"};
  std::optional<dav_servers::DavServer> dav;
};

class LargeListingServers : public LargeListing {};
class LargeListingServersLong : public LargeListing {};

TEST_P(LargeListingServers, ListsAFolderWhoseListingIsLargerThanATextReply) { check(); }
TEST_P(LargeListingServersLong, ListsTheBlobsOfAFiftyThousandItemVault) { check(); }

// Above 10 MiB of reply for each server's own form of an entry.
INSTANTIATE_TEST_SUITE_P(Real, LargeListingServers,
                         ::testing::Values(Listing{DavKind::apache_infinite, 26'000},
                                           Listing{DavKind::apache_finite, 26'000}, Listing{DavKind::nginx, 34'000},
                                           Listing{DavKind::rclone, 34'000}),
                         [](const auto& param_info) {
                           return std::string(dav_servers::name_of(param_info.param.kind));
                         });
INSTANTIATE_TEST_SUITE_P(Real, LargeListingServersLong,
                         ::testing::Values(Listing{DavKind::apache_infinite, 50'000},
                                           Listing{DavKind::apache_finite, 50'000}, Listing{DavKind::nginx, 50'000},
                                           Listing{DavKind::rclone, 50'000}),
                         [](const auto& param_info) {
                           return std::string(dav_servers::name_of(param_info.param.kind));
                         });

}  // namespace large_listing_servers_test
