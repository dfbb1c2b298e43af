/*
 * Checks three ways of getting a host from text, mostly through tables of input and expected
 * result. normalize_host wants an http or https address and keeps user info and port,
 * registrable_domain takes a bare host and cuts it to the part under a public suffix, and
 * address_host accepts looser addresses and returns just the host. Random bytes then go through
 * all three, and the last test follows a login item's first address to its host.
 */
#include "vault_core/host_match.hpp"

#include "vault_core/types/item_body.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace host_match_test {

using vault_core::host_match::address_host;
using vault_core::host_match::normalize_host;
using vault_core::host_match::registrable_domain;

// An expected value of nullopt means the input must be refused. The views point at string
// literals, which outlive the tables.
struct Case {
  std::string_view input;
  std::optional<std::string_view> expected;
};

// Quotes keep an empty string, shown as "", apart from a missing value, shown as absent.
std::string shown(const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : "absent"; }
// Overload for the expected side of a table, so that owned and viewed strings are compared as the
// same printable text.
std::string shown(const std::optional<std::string_view>& value) {
  return value ? "\"" + std::string(*value) + "\"" : "absent";
}

// Takes the function under test as a parameter, so the tables share one loop. The input is part of
// the message because a failure's line number is the same for every row.
template <class Function>
void expect_table(Function function, std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    const auto result = function(c.input);
    EXPECT_EQ(shown(result), shown(c.expected)) << "input \"" << c.input << "\"";
  }
}

constexpr auto absent = std::nullopt;

TEST(NormalizeHost, Table) {
  expect_table(normalize_host, {
                                   {"HTTPS://Www.Example.COM:8443/Path?q=1#f", "www.example.com:8443"},
                                   {"http://example.com", "example.com"},
                                   {"  \t https://Example.com/login \n", "example.com"},
                                   {"\u00a0https://example.com\u3000", "example.com"},
                                   {"HtTp://A.B?x", "a.b"},
                                   {"https://example.com#top", "example.com"},
                                   {"https://User:Pw@Example.com/", "user:pw@example.com"},
                                   {"https://B\u00dcCHER.de/", "b\u00dccher.de"},
                                   {"https://[2001:DB8::1]:8443/", "[2001:db8::1]:8443"},
                                   {"https://", absent},
                                   {"https:///path", absent},
                                   {"https://?q", absent},
                                   {"https://#f", absent},
                                   {"ftp://example.com", absent},
                                   {"javascript://example.com", absent},
                                   {"httpss://example.com", absent},
                                   {"example.com", absent},
                                   {"https:example.com", absent},
                                   {"", absent},
                                   {"   ", absent},
                               });
}

TEST(RegistrableDomain, Table) {
  expect_table(registrable_domain, {
                                       // The list's ordinary, wildcard and exception rules.
                                       {"Www.Shop.Example.CO.UK:8443", "example.co.uk"},
                                       {"a.b.example.com", "example.com"},
                                       {"  Example.COM  ", "example.com"},
                                       {"foo.bar.ck", "foo.bar.ck"},
                                       {"bar.ck", absent},
                                       {"www.ck", "www.ck"},
                                       {"a.www.ck", "www.ck"},
                                       {"city.kawasaki.jp", "city.kawasaki.jp"},
                                       {"x.kawasaki.jp", absent},
                                       // Private rules count: each of their subdomains is a site of its own.
                                       {"alice.github.io", "alice.github.io"},
                                       {"www.alice.github.io", "alice.github.io"},
                                       {"github.io", absent},
                                       // A top label no rule names is a one-label suffix.
                                       {"build.corp.internal", "corp.internal"},
                                       {"intranet", absent},
                                       {"www.\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444",
                                        "\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444"},
                                       // A fully qualified name keeps its final dot.
                                       {"www.example.com.", "example.com."},
                                       {"www.example.co.uk.", "example.co.uk."},
                                       {"com.", absent},
                                       {"co.uk", absent},
                                       {"com", absent},
                                       // Empty labels are no host name.
                                       {"example..com", absent},
                                       {".example.com", absent},
                                       {"example.com..", absent},
                                       {".", absent},
                                       // Addresses and localhost.
                                       {"192.168.1.10:8080", "192.168.1.10"},
                                       {"+1.02.003.4", "+1.02.003.4"},
                                       {"010.0.0.1", "010.0.0.1"},
                                       {"1.2.3.256", "3.256"},
                                       {"1.2.3.4.5", "4.5"},
                                       {"[::1]", "[::1]"},
                                       {"[2001:db8::1]", "[2001:db8::1]"},
                                       {"localhost", "localhost"},
                                       {"LocalHost:3000", "localhost"},
                                       // Nothing to look up.
                                       {":8080", absent},
                                       {":", absent},
                                       {"", absent},
                                       {" \u2003 ", absent},
                                   });
}

TEST(AddressHost, Table) {
  expect_table(address_host, {
                                 {"https://Accounts.Example.com/login", "Accounts.Example.com"},
                                 {"  example.org:8443/path ", "example.org"},
                                 {"https://user:p@ss@host.example:8080/x", "host.example"},
                                 {"ftp://files.example.net", "files.example.net"},
                                 // An "@" after the authority belongs to the path, query or fragment.
                                 {"https://example.com/?email=me@mail.example", "example.com"},
                                 {"https://example.com/users/me@mail.example", "example.com"},
                                 {"https://example.com#me@mail.example", "example.com"},
                                 {"example.com?next=a@b.c", "example.com"},
                                 {"mailto:me@example.com", "example.com"},
                                 {"https://", absent},
                                 {"https://user@/path", absent},
                                 {":8080", absent},
                                 {"", absent},
                                 {" \t", absent},
                             });
}

// Arbitrary bytes never crash the parsers (run under the sanitizers).
TEST(HostMatching, ArbitraryInputIsHandled) {
  // The fixed seed repeats the same inputs on each run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 random(7);
  // The letters and signs are those the parsers split on. The high bytes are picked one at a time,
  // so multi-byte UTF-8 characters are often cut short, and \xff is never valid UTF-8.
  const std::string alphabet = "ab.:/?#@[]+0129 \t\xc3\xa9\xe2\x80\xa8\xff";
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  // Length 0 is included, so empty input is tried too.
  std::uniform_int_distribution<int> length(0, 24);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += alphabet[pick(random)];
    // The prefix gets the text past the scheme check; random text alone could not spell it.
    const auto host = normalize_host("https://" + text);
    if (host) {
      // A host without characters has to come back as absent, never as an empty string.
      EXPECT_FALSE(host->empty());
    }
    const auto domain = registrable_domain(text);
    if (domain) {
      // Any result is a dotted name or IPv4 address, a bracketed IPv6 address, or "localhost",
      // which the "l" stands for. A single other label must be absent.
      EXPECT_NE(domain->find_first_of(".[l"), std::string::npos);
    }
    (void)address_host(text);
  }
}

// Sets the address alone and leaves the entry's other members at their defaults.
vault_core::LoginUrl login_url(std::string_view url) {
  vault_core::LoginUrl entry;
  entry.url = url;
  return entry;
}

TEST(ItemPrimaryHost, IsTheHostOfALoginsFirstAddress) {
  vault_core::LoginBody login;
  // A login without addresses has no primary host.
  EXPECT_FALSE(vault_core::item_primary_host(login));
  login.urls.push_back(login_url(" https://Sign-In.Example.com/?return=me@mail.example "));
  login.urls.push_back(login_url("https://second.example"));
  // The case is kept, and the "@" in the query is not taken for user info, as with address_host.
  EXPECT_EQ(vault_core::item_primary_host(login), "Sign-In.Example.com");

  // A blank first address gives no host, although the second is usable: there is no falling back
  // to later entries.
  login.urls.front() = login_url("   ");
  EXPECT_FALSE(vault_core::item_primary_host(login));

  vault_core::ServerBody server;
  server.host = std::string_view("server.example");
  // The server body does carry a host, but only logins have a primary host here.
  EXPECT_FALSE(vault_core::item_primary_host(server));
}

}  // namespace host_match_test
