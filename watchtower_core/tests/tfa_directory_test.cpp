#include "watchtower_core/tfa_directory/tfa_directory.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace watchtower_core::tfa_directory {
namespace tfa_directory_test {

TEST(TfaDirectory, NormalizeHostStripsEverythingButTheHost) {
  struct Case {
    std::string_view website;
    std::optional<std::string> host;
  };
  const std::vector<Case> cases = {
      {"https://user:pa55@WWW.Example.COM:8443/path?q=1#frag", "www.example.com"},
      {"  github.com/login  ", "github.com"},
      {"example.org", "example.org"},
      {"example.org?x=y", "example.org"},
      {"ftp://files.Example.net", "files.example.net"},
      {"https://localhost:8080/", std::nullopt},
      {"https://[::1]/", std::nullopt},
      {"   ", std::nullopt},
      {"https://", std::nullopt},
      {"https://example.com./", "example.com."},
      {"https://bücher.DE/", "bücher.de"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_host(c.website), c.host) << c.website;
}

TEST(TfaDirectory, RegistrableDomainKeepsCountrySecondLevels) {
  struct Case {
    std::string_view host;
    std::string_view domain;
  };
  const std::vector<Case> cases = {
      {"www.example.com", "example.com"},     {"a.b.example.com", "example.com"}, {"shop.name.co.uk", "name.co.uk"},
      {"name.co.jp", "name.co.jp"},           {"www.name.com.au", "name.com.au"}, {"impots.gouv.fr", "impots.gouv.fr"},
      {"x.impots.gouv.fr", "impots.gouv.fr"}, {"www.name.info.xx", "info.xx"},    {"name.co", "name.co"},
      {"www.example.com.", "com."},           {"a.b.example.co.u1", "co.u1"},
  };
  for (const auto& c : cases) EXPECT_EQ(registrable_domain(c.host), c.domain) << c.host;
}

TEST(TfaDirectory, TwoLevelSuffixesAreTheKnownLabelsBeforeTwoLetters) {
  for (std::string_view yes : {"co.uk", "ac.JP", "gouv.fr", "gc.ca", "sch.id", "gob.mx"})
    EXPECT_TRUE(is_two_level_suffix(yes)) << yes;
  for (std::string_view no : {"co.u", "co.ukk", "info.xx", "CO.uk", "co.1a", "co", "example.com", "co.uk.x"})
    EXPECT_FALSE(is_two_level_suffix(no)) << no;
}

TEST(TfaDirectory, BuildingSkipsCommentsSuffixesAndDotlessLines) {
  const std::string_view list =
      "# sites\r\n"
      "#source\r\n"
      "\r\n"
      "example.com\r\n"
      "accounts.example.com\r\n"
      "  id.service.co.uk \r\n"
      "co.uk\r\n"
      "localhost\r\n"
      "web.500px.com\n"
      "last.org";
  const DomainSet set = build_directory(list);
  EXPECT_EQ(set, (DomainSet{"example.com", "service.co.uk", "500px.com", "last.org"}));
}

TEST(TfaDirectory, TheCompiledListHoldsWellKnownSitesAndOnlyDomains) {
  const DomainSet& set = directory();
  EXPECT_GT(set.size(), 100u);
  for (std::string_view domain : set) {
    EXPECT_NE(domain.find('.'), std::string_view::npos) << domain;
    EXPECT_FALSE(is_two_level_suffix(domain)) << domain;
    EXPECT_EQ(registrable_domain(domain), domain) << domain;
  }
  EXPECT_TRUE(set.contains("github.com"));
}

TEST(TfaDirectory, LookupMatchesEverySubdomainOfAListedSite) {
  EXPECT_TRUE(lookup_host("https://github.com/login"));
  EXPECT_TRUE(lookup_host("WWW.GitHub.com"));
  EXPECT_TRUE(lookup_host("https://gist.github.com:443/x"));
  EXPECT_FALSE(lookup_host("https://github.com./"));
  EXPECT_FALSE(lookup_host("https://not-a-listed-site.invalid/"));
  EXPECT_FALSE(lookup_host("localhost"));
}

// Lower-case hosts are probed as written and others lowered first: both
// ways must give the answer the normalised host gives.
TEST(TfaDirectory, LookupAgreesWithTheNormalisedHostWhateverItsCase) {
  const std::string_view websites[] = {"github.com",
                                       "GITHUB.COM",
                                       "www.GitHub.com",
                                       "forum.invalid",
                                       "Forum.Invalid",
                                       "gist.github.com",
                                       "id.Service.co.uk",
                                       "https://GitHub.com",
                                       "",
                                       "x"};
  for (std::string_view website : websites) {
    const auto host = normalize_host(website);
    const bool listed = host && directory().contains(registrable_domain(*host));
    EXPECT_EQ(lookup_host(website), listed) << website;
  }
  EXPECT_TRUE(lookup_host("GITHUB.COM"));
  EXPECT_FALSE(lookup_host("Forum.Invalid"));
}

TEST(TfaDirectory, ThreadsRacingTheFirstUseSeeOneSet) {
  std::vector<const DomainSet*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &directory(); });
  for (auto& t : threads) t.join();
  for (const DomainSet* s : seen) EXPECT_EQ(s, seen.front());
}

}  // namespace tfa_directory_test
}  // namespace watchtower_core::tfa_directory
