// The browser extension's login operations over a real socket: candidates
// and their order, credentials and codes for listed origins only, saving
// and updating captured logins, and the items' own fill settings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/tests/browser_support.hpp"

namespace browser_credentials_test {

using nlohmann::json;
using safecore::test::login_item;
using vault_core::ItemPayload;
using vault_core::UrlMatchMode;

// A reply without "lang" speaks the desktop's language.
const safecore::l10n::CoreLocalizations& texts() { return safecore::l10n::desktop_texts(); }

// Starts from a login with username "user" and password "pw", then gives each address its own
// match mode, which login_item's plain address list has no place for. The reference taken by
// std::get points into the payload, so the pushed addresses are part of what is returned.
ItemPayload login_with_modes(std::string title, std::vector<std::pair<std::string, UrlMatchMode>> urls) {
  ItemPayload payload = login_item(std::move(title), "user", "pw");
  auto& login = std::get<vault_core::LoginBody>(payload.body.value);
  for (auto& [url, mode] : urls) login.urls.push_back(vault_core::LoginUrl{vault_core::Text(url), mode});
  return payload;
}

// Adds an address as a custom field of type Url instead of a login address. The value goes in
// untrimmed, so a test can pass padded or blank text and see how matching copes with it.
ItemPayload with_url_field(ItemPayload payload, std::string value) {
  vault_core::CustomField field;
  field.label = vault_core::Text("site");
  field.field_type = vault_core::CustomFieldType::Url;
  field.value = vault_core::Text(value);
  payload.custom_fields.push_back(field);
  return payload;
}

// Keeps the reply's order, which the ranking tests rely on. It needs a reply that holds
// data.items: operator[] on a const json does not create a missing key.
std::vector<std::string> candidate_titles(const json& reply) {
  std::vector<std::string> titles;
  for (const auto& item : reply["data"]["items"]) titles.push_back(item["title"].get<std::string>());
  return titles;
}

// Adds the two requests that most tests here send. Both splice their arguments into JSON text
// without escaping, so a host, id or origin must not contain a quote or a backslash.
class BrowserCredentials : public safecore::test::BrowserVaults {
 protected:
  json candidates(const std::string& host) { return ask(R"({"type":"get_candidates","host":")" + host + R"("})"); }
  // Returns the whole reply, success or refusal, so a test can look at either "data" or "error".
  json fetch(const std::string& id, const std::string& origin) {
    return ask(R"({"type":"fetch_credentials","item_id":")" + id + R"(","origin":")" + origin + R"("})");
  }
};

TEST_F(BrowserCredentials, CandidatesFollowMatchModesAndSite) {
  put(login_item("Login page", "octo", "pw", {"https://login.example.com/signin"}));
  put(login_with_modes("Never", {{"https://example.com", UrlMatchMode::Never}}));
  put(login_with_modes("Host other", {{"https://other.example.com", UrlMatchMode::Host}}));
  put(login_with_modes("Host same", {{"https://www.example.com/path", UrlMatchMode::Host}}));
  // The request carries only a host, so an Exact address is listed when its host is the page's,
  // whatever its path and query say.
  put(login_with_modes("Exact same host", {{"https://www.example.com/a?b=c", UrlMatchMode::Exact}}));
  // The spaces around the address must not prevent the match, and a custom field counts even
  // though the login has no address of its own.
  put(with_url_field(login_item("Field", "f", "pw"), "  https://shop.example.com  "));
  put(with_url_field(login_item("Blank field", "b", "pw"), "   "));
  put(login_item("Elsewhere", "e", "pw", {"https://example.org"}));
  // The address has no scheme and the item lies in a second vault; it is still expected, so
  // candidates come from both vaults.
  put(login_item("Bare host", "h", "pw", {"www.example.com"}), "v_team");
  auto off = login_item("Autofill off", "o", "pw", {"https://www.example.com"});
  off.security_flags.disable_autofill = true;
  put(std::move(off));

  // Upper-case letters in the host are the same DNS name.
  const json reply = candidates("WWW.Example.com");
  ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
  // This test is about which items match, not their order, so the titles are sorted before the
  // comparison.
  auto titles = candidate_titles(reply);
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Bare host", "Exact same host", "Field", "Host same", "Login page"}));
  EXPECT_EQ(reply["data"]["count"], 5);
  // A host that matches nothing is a normal answer with an empty array and a count of 0, not null
  // and not an error.
  const json none = candidates("unknown.test");
  EXPECT_EQ(none["data"]["items"], json::array());
  EXPECT_EQ(none["data"]["count"], 0);
}

// All five logins hold the same address, so closeness to the page cannot decide. Being a favourite
// weighs most: "Old favorite", with no last use set, still comes before "Used". Last use decides
// within each group, and the change time settles what is left.
TEST_F(BrowserCredentials, CandidatesRankFavoritesThenUseThenChange) {
  const auto old_favorite = put(login_item("Old favorite", "a", "pw", {"https://example.com"}));
  const auto used_favorite = put(login_item("Used favorite", "b", "pw", {"https://example.com"}));
  const auto newest = put(login_item("Newest", "c", "pw", {"https://example.com"}));
  const auto used = put(login_item("Used", "d", "pw", {"https://example.com"}), "v_team");
  const auto older = put(login_item("Older", "e", "pw", {"https://example.com"}), "v_team");
  set_favorite(old_favorite);
  set_favorite(used_favorite);
  set_last_used(used_favorite, safecore::test::t0 + 5);
  set_last_used(used, safecore::test::t0 + 1, "v_team");
  // "Newest" and "Older" are not favourites and have no last use set, so only the change time
  // separates them. Setting this one back to t0 - 100 puts it last.
  set_updated_at(older, safecore::test::t0 - 100, "v_team");
  const json reply = candidates("example.com");
  EXPECT_EQ(candidate_titles(reply),
            (std::vector<std::string>{"Used favorite", "Old favorite", "Used", "Newest", "Older"}));
  const json first = reply["data"]["items"][0];
  EXPECT_EQ(first["id"], used_favorite);
  EXPECT_EQ(first["username"], "b");
  EXPECT_EQ(first["urls"], json::array({"https://example.com"}));
}

// Closeness to the page outranks favourites and use. For bank.example.com the two logins on that
// very host come first, then the parent example.com, then the sibling dash.dev.example.com,
// although the sibling is a favourite with the latest use, t0 + 50.
TEST_F(BrowserCredentials, ThePagesOwnHostIsOfferedFirstOnASharedParentDomain) {
  const auto sibling = put(login_item("Dev dashboard", "dev", "dev-pw", {"https://dash.dev.example.com"}));
  const auto own = put(login_item("Bank of Example", "me", "bank-pw", {"https://bank.example.com"}), "v_team");
  const auto parent = put(login_item("Example account", "ex", "ex-pw", {"https://example.com"}));
  put(login_with_modes("Bank exact", {{"https://bank.example.com/login?x=1", UrlMatchMode::Exact}}));
  // Favourite and last used: still no reason to fill a sibling host's password first.
  set_favorite(sibling);
  set_last_used(sibling, safecore::test::t0 + 50);
  set_favorite(parent);
  // Two logins share the page's own host; this last use puts "Bank of Example" ahead of "Bank
  // exact", which has none set.
  set_last_used(own, safecore::test::t0 + 1, "v_team");
  const std::vector<std::string> expected = {"Bank of Example", "Bank exact", "Example account", "Dev dashboard"};

  const json reply = candidates("bank.example.com");
  ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
  EXPECT_EQ(candidate_titles(reply), expected);
  EXPECT_EQ(reply["data"]["items"][0]["id"], own);

  // The popup's "site" section must give the same order as get_candidates, so both are held to one
  // expected list.
  const json popup = ask(R"({"type":"popup_list","host":"bank.example.com"})");
  ASSERT_TRUE(popup.value("ok", false)) << popup.dump();
  std::vector<std::string> site;
  for (const auto& entry : popup["data"]["site"]) site.push_back(entry["title"].get<std::string>());
  EXPECT_EQ(site, expected);
}

// A deeper page: the nearer parent before the registrable domain, however
// recently or favourably the farther one was used.
TEST_F(BrowserCredentials, TheNearerParentComesBeforeTheRegistrableDomain) {
  // For login.bank.example.com neither login has the page's exact host. This one is two labels up
  // and the other is one label up, so the other wins despite the favourite mark and the last use
  // given here.
  const auto domain = put(login_item("Example account", "ex", "ex-pw", {"https://example.com"}));
  put(login_item("Bank of Example", "me", "bank-pw", {"https://bank.example.com"}));
  set_favorite(domain);
  set_last_used(domain, safecore::test::t0 + 50);
  const json reply = candidates("login.bank.example.com");
  ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
  EXPECT_EQ(candidate_titles(reply), (std::vector<std::string>{"Bank of Example", "Example account"}));
}

TEST_F(BrowserCredentials, FetchAdmitsListedOriginsOnly) {
  auto login = login_item("Mail", "me", "mail-pw", {"https://login.example.com"});
  std::get<vault_core::LoginBody>(login.body.value).totp = vault_core::Text("JBSWY3DPEHPK3PXP");
  const auto id = put(std::move(login));
  const auto plain = put(login_item("Plain", "p", "plain-pw", {"http://plain.example.net"}));
  const auto note = put(safecore::test::note_item("Note", "text"));

  const json reply = fetch(id, "https://www.example.com");
  ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
  EXPECT_EQ(reply["data"]["username"], "me");
  EXPECT_EQ(reply["data"]["password"], "mail-pw");
  // The current code fills the form; the secret that makes every later code stays in the vault.
  EXPECT_TRUE(reply["data"]["totp"].is_null()) << "the one-time-code secret left the vault";
  EXPECT_EQ(reply["data"]["totp_code"].get<std::string>().size(), 6u);
  EXPECT_TRUE(reply["data"]["totp_remaining"].is_number());
  // A successful fetch records a last use on the item, and the candidate ranking takes last use
  // into account.
  EXPECT_TRUE(summary(id).last_used_at.has_value());

  struct Case {
    std::string id, origin, error;
  };
  // The second row is refused for its scheme although the login was saved with that same http
  // address. The last two rows use valid ids on https pages, so only the site or the kind of item
  // can be the reason.
  const std::vector<Case> cases = {
      {"not-a-uuid", "https://example.com", "invalid_item_id"},
      {plain, "http://plain.example.net", "origin_not_https"},
      {id, "https://example.org", std::string(texts().browser_site_not_saved())},
      {note, "https://example.com", std::string(texts().browser_not_a_login())},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of(R"({"type":"fetch_credentials","item_id":")" + c.id + R"(","origin":")" + c.origin + R"("})"),
              c.error)
        << c.origin;
  // The same login that was refused over http fills on the https page of the same host, so the
  // scheme of the saved address does not block it. Without a secret, the three one-time-code
  // fields are null.
  const json no_code = fetch(plain, "https://plain.example.net");
  ASSERT_TRUE(no_code.value("ok", false)) << no_code.dump();
  EXPECT_TRUE(no_code["data"]["totp"].is_null());
  EXPECT_TRUE(no_code["data"]["totp_code"].is_null());
  EXPECT_TRUE(no_code["data"]["totp_remaining"].is_null());
}

// A browser names an internationalised page in IDNA ASCII, while a login
// may hold the address as its user typed it; either spelling (and either
// case) is the same site, for the candidates and for the fill.
TEST_F(BrowserCredentials, AnInternationalisedHostFillsInEitherSpelling) {
  struct Case {
    std::string saved;
    UrlMatchMode mode;
    std::string page;
  };
  // The rows cover both directions: the first two save the typed spelling and open the ASCII one,
  // the last two do the reverse. The last row also saves a subdomain, shop, and opens its parent,
  // which BaseDomain allows.
  const std::vector<Case> cases = {
      {"https://bücher.example/login", UrlMatchMode::Host, "xn--bcher-kva.example"},
      {"https://MÜLLER.example", UrlMatchMode::BaseDomain, "xn--mller-kva.example"},
      {"https://xn--caf-dma.example", UrlMatchMode::Host, "café.example"},
      {"https://shop.xn--and-6ma2c.example", UrlMatchMode::BaseDomain, "ñandú.example"},
  };
  for (const Case& c : cases) {
    // The saved address doubles as the title, so a failure names its case. Items from earlier rows
    // stay in the vault, but each row has a domain of its own, so exactly one candidate is
    // expected.
    const auto id = put(login_with_modes(c.saved, {{c.saved, c.mode}}));
    const json reply = candidates(c.page);
    ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
    EXPECT_EQ(candidate_titles(reply), std::vector<std::string>{c.saved}) << "for " << c.page;
    // The origin is sent with a path, which must not stop the site from matching.
    const json filled = fetch(id, "https://" + c.page + "/signin");
    // The defaults turn a reply without data into an empty password, so a refused fill fails this
    // check and prints the reply.
    EXPECT_EQ(filled.value("data", json::object()).value("password", ""), "pw") << c.saved << ": " << filled.dump();
  }
}

TEST_F(BrowserCredentials, ItemSettingsStopOrConfirmTheFill) {
  auto off = login_item("Off", "o", "off-pw", {"https://example.com"});
  off.security_flags.disable_autofill = true;
  const auto off_id = put(std::move(off));
  auto guarded = login_item("Guarded", "g", "guarded-pw", {"https://example.com"});
  guarded.security_flags.require_reauth = true;
  const auto guarded_id = put(std::move(guarded));

  EXPECT_EQ(error_of(R"({"type":"fetch_credentials","item_id":")" + off_id + R"(","origin":"https://example.com"})"),
            texts().browser_autofill_off());
  // This item has no one-time-code secret either, yet the answer is the autofill refusal, so the
  // item's own setting is reported ahead of the missing secret.
  EXPECT_EQ(error_of(R"({"type":"get_totp_code","item_id":")" + off_id + R"(","origin":"https://example.com"})"),
            texts().browser_autofill_off());
  answerer->answer_with(false);
  EXPECT_EQ(fetch(guarded_id, "https://example.com")["error"], "denied");
  answerer->answer_with(true);
  const json allowed = fetch(guarded_id, "https://example.com");
  EXPECT_EQ(allowed["data"]["password"], "guarded-pw");
  // Two fetches of the guarded item asked twice: the first refusal is not remembered, and neither
  // is an approval assumed. The item with autofill off was refused without a question.
  EXPECT_EQ(answerer->asked().size(), 2u);
}

TEST_F(BrowserCredentials, TotpCodeNeedsASecret) {
  auto login = login_item("Coded", "c", "pw", {"https://example.com"});
  std::get<vault_core::LoginBody>(login.body.value).totp = vault_core::Text("JBSWY3DPEHPK3PXP");
  const auto coded = put(std::move(login));
  const auto plain = put(login_item("Plain", "p", "pw", {"https://example.com"}));
  const json reply = ask(R"({"type":"get_totp_code","item_id":")" + coded + R"(","origin":"https://example.com"})");
  ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
  EXPECT_EQ(reply["data"]["code"].get<std::string>().size(), 6u);
  const auto remaining = reply["data"]["remaining_seconds"].get<int>();
  // The range starts at 1 because a code with no time left has already given way to the next one,
  // which has up to 30 seconds.
  EXPECT_TRUE(remaining >= 1 && remaining <= 30);
  EXPECT_EQ(error_of(R"({"type":"get_totp_code","item_id":")" + plain + R"(","origin":"https://example.com"})"),
            texts().browser_no_totp());
}

TEST_F(BrowserCredentials, SaveCredentialChecksItsAddress) {
  struct Case {
    std::string fields, error;
  };
  // Each row breaks one rule and keeps the others. In the http row the host agrees with the
  // address, so only the scheme can refuse it; in the last row the address is good https, but its
  // host a.com is not the stated b.com.
  const std::vector<Case> cases = {
      {R"("host":"a.com","title":"t","password":"","url":"https://a.com")", "password_empty"},
      {R"("host":"a.com","title":"t","password":"p","url":"not a url")", "invalid_url:"},
      {R"("host":"a.com","title":"t","password":"p","url":"http://a.com/login")", "not_https"},
      {R"("host":"b.com","title":"t","password":"p","url":"https://a.com/login")",
       "host_mismatch: host=b.com url_host=a.com"},
  };
  for (const auto& c : cases) {
    const std::string error = error_of(R"({"type":"save_credential",)" + c.fields + "}");
    // Only the start is compared, because "invalid_url:" may be followed by details of the parse
    // error.
    EXPECT_TRUE(error.starts_with(c.error)) << error;
  }
}

TEST_F(BrowserCredentials, SaveCredentialWritesIntoDefault) {
  // Another vault is made active first, to show that a captured login goes to "default"
  // regardless.
  ASSERT_TRUE(state.set_active_vault_id("v_team"));
  const json reply = ask(
      R"({"type":"save_credential","host":"Shop.Example","title":"  ","username":"","password":" pw ","url":"https://shop.example/login"})");
  ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
  const std::string id = reply["data"]["id"].get<std::string>();
  const auto stored = stored_payload(id, "default");
  // A blank title falls back to the host as it was sent, capitals included, though that host was
  // accepted as equal to shop.example in the address.
  EXPECT_EQ(stored.title.view(), "Shop.Example");
  EXPECT_FALSE(stored.subtitle.has_value());
  const auto& login = std::get<vault_core::LoginBody>(stored.body.value);
  // An empty username is stored as no username, which also leaves the subtitle unset.
  EXPECT_FALSE(login.username.has_value());
  // The password keeps its spaces: they may be part of it, so it is not trimmed as names are.
  EXPECT_EQ(login.password->view(), " pw ");
  ASSERT_EQ(login.urls.size(), 1u);
  EXPECT_EQ(login.urls[0].match_mode, UrlMatchMode::BaseDomain);
}

// The same sign-in submitted again (the same site, username and password)
// answers with the item saved the first time; any other account or password
// is a login of its own.
TEST_F(BrowserCredentials, SaveCredentialTwiceKeepsOneItem) {
  // The lambda returns a string, so it checks with EXPECT: a failing ASSERT does a bare return,
  // which compiles only in a function returning void. A reply without an id gives an empty string.
  const auto save = [&](const std::string& path, const std::string& username, const std::string& password) {
    const json reply = ask(R"({"type":"save_credential","host":"mail.example","title":"Mail","username":")" + username +
                           R"(","password":")" + password + R"(","url":"https://mail.example)" + path + R"("})");
    EXPECT_TRUE(reply.value("ok", false)) << reply.dump();
    return reply["data"].value("id", std::string());
  };
  const std::string first = save("/login", "ann", "pw-1");
  // A different path and query on the same host is still the same site, so the first item's id
  // comes back.
  EXPECT_EQ(save("/signin?next=inbox", "ann", "pw-1"), first);
  EXPECT_NE(save("/login", "ann", "pw-2"), first);
  EXPECT_NE(save("/login", "bob", "pw-1"), first);
  EXPECT_NE(save("/login", "", "pw-1"), first);
  // Five saves leave four items: ann with pw-1, ann with pw-2, bob with pw-1, and pw-1 without a
  // username. The repeated save added nothing.
  EXPECT_EQ(candidates("mail.example")["data"]["count"], 4);
}

TEST_F(BrowserCredentials, UpdateCredentialReplacesThePassword) {
  const auto id = put(login_item("Site", "old-user", "old-pw", {"https://site.example"}));
  // A username of spaces counts as not given: the password changes and the old username stays.
  const json kept = ask(R"({"type":"update_credential","item_id":")" + id +
                        R"(","origin":"https://site.example","username":"   ","password":"new-pw"})");
  ASSERT_TRUE(kept.value("ok", false)) << kept.dump();
  auto stored = stored_payload(id);
  EXPECT_EQ(std::get<vault_core::LoginBody>(stored.body.value).password->view(), "new-pw");
  EXPECT_EQ(std::get<vault_core::LoginBody>(stored.body.value).username->view(), "old-user");
  ASSERT_TRUE(ask(R"({"type":"update_credential","item_id":")" + id +
                  R"(","origin":"https://site.example","username":" new-user ","password":"newer-pw"})")
                  .value("ok", false));
  // The earlier payload is a copy made before the second update, so it has to be read again.
  stored = stored_payload(id);
  EXPECT_EQ(std::get<vault_core::LoginBody>(stored.body.value).username->view(), "new-user");
  // The subtitle follows the username, and both hold the trimmed form of " new-user ".
  EXPECT_EQ(stored.subtitle->view(), "new-user");
  EXPECT_EQ(error_of(R"({"type":"update_credential","item_id":")" + id +
                     R"(","origin":"https://site.example","password":""})"),
            "password_empty");
  // Updating is tied to the saved site just as filling is, so a page elsewhere cannot overwrite
  // the password.
  EXPECT_EQ(error_of(R"({"type":"update_credential","item_id":")" + id +
                     R"(","origin":"https://evil.example","password":"x"})"),
            texts().browser_site_not_saved());
}

TEST_F(BrowserCredentials, QuickAccessOpensTheLinkEvenWhenLocked) {
  lock_vault("default");
  lock_vault("v_team");
  const json reply = ask(R"({"type":"open_quick_access","origin":"https://Ex.com:8443/path?q=1","search":true})");
  ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
  EXPECT_EQ(reply["data"]["opened"], true);
  // Without "search" in the request, the link has no search parameter at all.
  ASSERT_TRUE(ask(R"({"type":"open_quick_access","origin":"https://ex.com"})").value("ok", false));
  EXPECT_EQ(opened_urls(),
            (std::vector<std::string>{"orbalen://quick-access?origin=https%3A%2F%2Fex.com%3A8443&search=1",
                                      "orbalen://quick-access?origin=https%3A%2F%2Fex.com"}));
  EXPECT_EQ(error_of(R"({"type":"open_quick_access","origin":"http://ex.com"})"), "origin_must_be_https");
  // The same session refuses candidates, which confirms that the vaults really were locked while
  // the links opened.
  EXPECT_EQ(error_of(R"({"type":"get_candidates","host":"ex.com"})"), "vault_locked");
}

}  // namespace browser_credentials_test

namespace browser_credentials_test {

// Every refusal of a browser request reaches its caller by the request's
// id, as a code and a sentence chosen by the refusal's kind; nothing of the
// core's own error forms (a variant's name, a quoted inner text) reaches
// the browser.
TEST_F(BrowserCredentials, RefusalsCarryTheRequestsIdAndAReadableText) {
  // The item can be stored although its secret part is empty; the trouble shows only when a code
  // is asked for.
  auto coded = login_item("Broken code", "b", "pw", {"https://example.com"});
  std::get<vault_core::LoginBody>(coded.body.value).totp = vault_core::Text("otpauth://totp/x?secret=");
  const auto broken = put(std::move(coded));
  const auto login = put(login_item("Site", "s", "pw", {"https://example.com"}));
  const auto note = put(safecore::test::note_item("Note", "text"));
  struct Case {
    std::string what, request, error;
  };
  // An expected text ending in a space is compared as a prefix only, as in the first row, where a
  // column number follows. The other rows must match whole.
  const std::vector<Case> cases = {
      {"a code without the page's origin", R"({"id":"r1","type":"get_totp_code","item_id":")" + login + R"("})",
       "invalid_request:missing field `origin` at line 1 column "},
      {"a login of another site",
       R"({"id":"r2","type":"get_totp_code","item_id":")" + login + R"(","origin":"https://example.org"})",
       std::string(texts().browser_site_not_saved())},
      {"a note",
       R"({"id":"r3","type":"update_credential","item_id":")" + note +
           R"(","origin":"https://example.com","password":"x"})",
       std::string(texts().browser_not_a_login())},
      {"a secret that makes no code",
       R"({"id":"r4","type":"get_totp_code","item_id":")" + broken + R"(","origin":"https://example.com"})",
       std::string(texts().browser_totp_unreadable())},
  };
  for (const Case& c : cases) {
    const json reply = ask(c.request);
    // The expected id is cut from the request text: {"id":" takes seven characters, so the two
    // after it are r1 to r4. Every request in the table must therefore begin with a two-character
    // id.
    EXPECT_EQ(reply.value("id", ""), c.request.substr(7, 2)) << c.what << ": " << reply.dump();
    // The default is true, so a reply that lacks "ok" fails here instead of passing as a refusal.
    EXPECT_EQ(reply.value("ok", true), false) << c.what;
    // The decoder's message ends with where in the frame it stopped.
    const std::string error = reply.value("error", "");
    EXPECT_EQ(c.error.ends_with(' ') ? error.substr(0, c.error.size()) : error, c.error) << c.what;
  }
}

}  // namespace browser_credentials_test
