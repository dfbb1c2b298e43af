// Items for a web page, login address match modes and autofill domains.
#include <gtest/gtest.h>

#include "safecore/hosts/url_match.hpp"
#include "safecore/items/setters.hpp"
#include "safecore/items/url_lookup.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::test {
namespace item_url_test {

using Mode = dto::UrlMatchModeDto;
// Milliseconds in a day, 24 × 60 × 60 × 1000. The tests add multiples of it to t0, so the times
// that decide an order are fixed values and not read from the clock.
constexpr std::int64_t day_ms = 86'400'000;

// Two hosts match when they are equal or share a registrable domain, which is found with public
// suffixes in mind and not by counting labels.
TEST(UrlMatchesHost, SameHostOrSameRegistrableDomain) {
  struct Case {
    const char* url;
    const char* host;
    bool matches;
  };
  // co.uk is a public suffix, so a.b.example.co.uk and x.example.co.uk meet at example.co.uk,
  // while example.co.uk and other.co.uk share nothing but the suffix. localhost has no registrable
  // domain and matches by plain equality.
  const std::vector<Case> cases = {
      {"https://Sub.Example.com/x", "example.com", true},
      {"https://a.b.example.co.uk/", "x.example.co.uk", true},
      {"https://example.org/", "example.com", false},
      {"https://example.co.uk/", "other.co.uk", false},
      {"example.com", "EXAMPLE.com", true},  // no URL: the whole text
      {"example.com/login", "example.com", false},
      {"androidapp://com.example.app", "example.com", false},
      {"http://localhost:3000/", "localhost", true},
      {"not a url", "example.com", false},
  };
  // The address is streamed so that a failure names its row.
  for (const auto& c : cases) EXPECT_EQ(hosts::url_matches_host(c.url, c.host), c.matches) << c.url;
  // User name, port and path are dropped and the host comes back in lower case.
  EXPECT_EQ(hosts::url_host("HTTPS://User@Shop.Example.com:8443/x"), "shop.example.com");
  // Without a scheme there is no host at all, which is why url_matches_host has to fall back to
  // comparing the text.
  EXPECT_FALSE(hosts::url_host("shop.example.com"));
}

TEST(LoginUrlAdmits, EachMatchModeFencesTheLoginAsItSays) {
  auto url = [](const char* text, vault_core::UrlMatchMode mode) { return vault_core::LoginUrl{text, mode}; };
  using M = vault_core::UrlMatchMode;
  struct Case {
    vault_core::LoginUrl url;
    const char* page;
    bool admits;
  };
  // Host ignores the path, so /login admits /cart, but www is another host than shop. Exact
  // ignores the fragment, the case of scheme and host, and the default port 443, yet path and
  // query must agree: x=1 does not admit x=2. BaseDomain needs just the registrable domain in
  // common, and Never refuses even the very same page.
  const std::vector<Case> cases = {
      {url("https://shop.example.com", M::Never), "https://shop.example.com/", false},
      {url("https://shop.example.com/login", M::Host), "https://shop.example.com/cart", true},
      {url("https://shop.example.com/login", M::Host), "https://www.example.com/", false},
      {url("shop.example.com/login", M::Host), "shop.example.com", true},
      {url("https://shop.example.com/cart?x=1", M::Exact), "https://shop.example.com/cart?x=1#top", true},
      {url("https://shop.example.com/cart?x=1", M::Exact), "HTTPS://Shop.Example.com:443/cart?x=1", true},
      {url("https://shop.example.com/cart?x=1", M::Exact), "https://shop.example.com/cart?x=2", false},
      {url("https://shop.example.com/cart", M::Exact), "https://shop.example.com/", false},
      {url("https://other.example.com", M::BaseDomain), "https://www.example.com/", true},
      {url("https://other.example.net", M::BaseDomain), "https://www.example.com/", false},
  };
  for (const auto& c : cases) {
    // One page in the table is written without a scheme, so page_host has to yield a host for that
    // form too, unlike url_host.
    const auto host = items::page_host(c.page).value();
    // The page goes in next to its host because Exact compares path and query, which the host
    // alone no longer has.
    EXPECT_EQ(items::login_url_admits(c.url, c.page, host), c.admits) << c.url.url.view() << " on " << c.page;
  }
}

// Each test gets a fresh fixture with the vault "default" already open, so a test that needs a
// locked vault has to lock it itself.
class ItemsForUrl : public ItemVaults {
 protected:
  void SetUp() override { open_vault("default"); }
  // Returns the ids in the order of the search result. Comparing the whole vector therefore checks
  // the ranking as well as the matches.
  std::vector<std::string> found(std::string_view address) {
    return ids_of(value_of(items::find_items_for_url(state, address)));
  }
};

// The scheme is judged before any vault is asked for. An address that cannot match a login gives
// an empty list, locked or not, and only a usable address can fail with NotUnlocked.
TEST_F(ItemsForUrl, AnAddressWithoutSchemeIsHttpsAndOtherSchemesFindNothingEvenLocked) {
  const std::string github = create(input_of("GitHub", login_at("https://github.com")));
  EXPECT_EQ(found("github.com/login"), std::vector<std::string>{github});
  EXPECT_TRUE(found("ftp://github.com").empty());
  // From here on an empty list can no longer come from searching the vault, so the next two checks
  // pin the early return.
  lock_vault("default");
  EXPECT_TRUE(found("ftp://github.com").empty());
  EXPECT_TRUE(found("").empty());
  EXPECT_EQ(error_of(items::find_items_for_url(state, "https://github.com")), FfiError(FfiError::NotUnlocked{}));
}

TEST_F(ItemsForUrl, LoginsAreFoundOnSiblingHostsOnlyWhenTheirModeAllowsIt) {
  // No mode is given here, and the login is still found on sibling hosts of example.com.
  const std::string shared = create(input_of("Base", login_at("https://accounts.example.com")));
  const std::string fenced = create(input_of("Host only", login_at("https://accounts.example.com", Mode::host)));
  const std::string never = create(input_of("Never", login_at("https://www.example.com", Mode::never)));
  const std::string exact = create(input_of("Exact", login_at("https://www.example.com/", Mode::exact)));
  EXPECT_EQ(found("https://www.example.com/"), (std::vector<std::string>{exact, shared}));
  // Both logins are on the page's own host and neither was ever used, so the one created later
  // leads. By title, "Base" would have come first.
  EXPECT_EQ(found("https://accounts.example.com/sign-in"), (std::vector<std::string>{fenced, shared}));
  EXPECT_TRUE(found("https://example.org/").empty());
  (void)never;
}

// Each of the first three items points at the searched address but is ruled out for its own
// reason: archived, in the trash, or not a login.
TEST_F(ItemsForUrl, OnlyLiveLoginsCountAndUrlCustomFieldsAreTrimmed) {
  const std::string archived = create(input_of("Archived", login_at("https://example.com")));
  value_of(items::set_archived(state, archived, true, 1, std::nullopt));
  const std::string trashed = create(input_of("Trashed", login_at("https://example.com")));
  value_of(items::delete_item(state, trashed, std::nullopt));
  dto::ItemInput note = input_of("Note", note_body());
  // The field matches the page, so it is the kind of the item that keeps the note out.
  note.custom_fields = {field("site", "https://example.com", "url")};
  create(note);
  // The login's own address is on another domain, so the match has to come from its custom fields.
  dto::ItemInput by_field = input_of("By field", login_at("https://elsewhere.example.net"));
  by_field.custom_fields = {field("site", "   https://www.example.com/account  ", "url"),
                            field("not a url field", "https://example.com", "text")};
  const std::string login = create(by_field);
  EXPECT_EQ(found("https://example.com"), std::vector<std::string>{login});
}

// All three share one host, so nearness ties and the times decide.
TEST_F(ItemsForUrl, UsedLoginsComeFirstMostRecentlyUsedFirst) {
  const std::string never_used = create(input_of("Never used", login_at("https://example.com")));
  const std::string last_week = create(input_of("Last week", login_at("https://example.com")));
  const std::string yesterday = create(input_of("Yesterday", login_at("https://example.com")));
  // The unused login has the newest change time, day 10 against day 0, and still comes last: any
  // use outranks a later change. Between the used ones day 8 goes before day 2.
  patch_entry(never_used, [](auto& e) { e.updated_at = t0 + 10 * day_ms; });
  patch_entry(last_week, [](auto& e) {
    e.updated_at = t0;
    e.last_used_at = t0 + 2 * day_ms;
  });
  patch_entry(yesterday, [](auto& e) {
    e.updated_at = t0;
    e.last_used_at = t0 + 8 * day_ms;
  });
  EXPECT_EQ(found("https://example.com"), (std::vector<std::string>{yesterday, last_week, never_used}));
}

// Nearness is compared before use and change times, which break ties inside one rank only.
TEST_F(ItemsForUrl, ThePagesOwnHostComesBeforeItsParentsAndChildrenAndThoseBeforeSiblings) {
  const std::string sibling = create(input_of("Dev dashboard", login_at("https://dash.dev.example.com")));
  const std::string parent = create(input_of("Example", login_at("https://example.com")));
  const std::string own = create(input_of("Bank of Example", login_at("https://bank.example.com/login")));
  const std::string child = create(input_of("Bank web", login_at("https://www.bank.example.com")));
  // The sibling is the one used last and the most recently changed: neither may lift it above the page's own.
  patch_entry(sibling, [](auto& e) {
    e.updated_at = t0 + 9 * day_ms;
    e.last_used_at = t0 + 9 * day_ms;
  });
  patch_entry(parent, [](auto& e) { e.updated_at = t0 + 2 * day_ms; });
  patch_entry(child, [](auto& e) { e.updated_at = t0 + 1 * day_ms; });
  // The oldest change time of the four, so only its host can bring this login to the top.
  patch_entry(own, [](auto& e) { e.updated_at = t0; });
  EXPECT_EQ(found("https://bank.example.com/"), (std::vector<std::string>{own, parent, child, sibling}));
}

TEST(HostNearness, OwnHostThenParentOrChildThenTheRest) {
  using N = hosts::HostNearness;
  struct Case {
    const char* address_host;
    const char* host;
    N nearness;
  };
  // Hosts are compared by whole labels. Both ank and xbank would pass or confuse a plain text
  // suffix test, yet they are mere siblings under example.com.
  const std::vector<Case> cases = {
      {"bank.example.com", "bank.example.com", N::same_host},
      {"example.com", "bank.example.com", N::parent_or_child},
      {"www.bank.example.com", "bank.example.com", N::parent_or_child},
      {"dash.dev.example.com", "bank.example.com", N::same_domain},
      {"ank.example.com", "bank.example.com", N::same_domain},  // a suffix, but not a whole label
      {"xbank.example.com", "bank.example.com", N::same_domain},
  };
  for (const auto& c : cases) EXPECT_EQ(hosts::host_nearness(c.address_host, c.host), c.nearness) << c.address_host;
  // The nearer parent first: the registrable domain is two labels up.
  EXPECT_LT(hosts::host_nearness("bank.example.com", "login.bank.example.com"),
            hosts::host_nearness("example.com", "login.bank.example.com"));
  // Even a parent two labels up stays ahead of a host that is neither above nor below the page's
  // own.
  EXPECT_LT(hosts::host_nearness("example.com", "login.bank.example.com"),
            hosts::host_nearness("shop.example.com", "login.bank.example.com"));
}

// A vault that cannot be read must not hide the matches of the others.
TEST_F(ItemsForUrl, AVaultWithADamagedManifestIsSkippedWithOneLine) {
  const std::string other = "v_0190a0b0c0d0e0f0a1b2c3d4e5f60718";
  open_vault(other);
  const std::string in_other = create(input_of("Other", login_at("https://example.com")), other);
  const std::string damaged = create(input_of("Damaged", login_at("https://example.com")), other);
  // An unreadable item in the healthy vault is left out of the result too, and adds no log line of
  // its own.
  damage_item_file(damaged, other);
  // Overwrites the manifest of "default" with text that cannot be read, after the vault was
  // opened.
  write_text(vault_core::manifest_path(folder()), "{broken");
  const std::string newer = create(input_of("Newer", login_at("https://example.com")), other);

  // Capturing starts after the setup, so the count below covers the search alone.
  LogCapture log;
  const auto summaries = value_of(items::find_items_for_url(state, "https://example.com"));
  // An assertion, not an expectation: the checks below index into the list.
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(ids_of(summaries), (std::vector<std::string>{newer, in_other}));
  EXPECT_FALSE(summaries[0].vault_id);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[Orbalen] skip vault default: ")) << lines[0];
}

// The answers are matched to the addresses by position, so an address without a domain must leave
// an empty slot and not be dropped.
TEST(AutofillMatchDomains, OneAnswerPerAddressInOrder) {
  const std::vector<std::string> addresses = {
      "https://a.b.example.co.uk/x", "  ",           "example.com", "ftp://example.com", "", "http://localhost:3000",
      "http://192.168.1.10:8080/",   "https://co.uk"};
  // co.uk is a bare public suffix and has no registrable domain. localhost and the IP address have
  // none either but stand for themselves, without their port.
  const std::vector<std::optional<std::string>> expected = {"example.co.uk", std::nullopt, "example.com",
                                                            std::nullopt,    std::nullopt, "localhost",
                                                            "192.168.1.10",  std::nullopt};
  EXPECT_EQ(items::autofill_match_domains(addresses), expected);
}

}  // namespace item_url_test
}  // namespace safecore::test
