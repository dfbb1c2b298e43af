// The one URL type: the host in one form whatever its spelling, the other
// parts as libcurl reads them, and the texts it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/url.hpp"

namespace url_test {

using platform::net::Url;

struct Parts {
  std::string text;
  std::string scheme, host;
  std::optional<std::string> port;
  std::string path;
  std::optional<std::string> user, password;
  std::string whole;  // text()
};

TEST(Url, GivesEachPartAndTheHostInOneForm) {
  const std::vector<Parts> cases = {
      {"https://bücher.example/a",
       "https",
       "xn--bcher-kva.example",
       {},
       "/a",
       {},
       {},
       "https://xn--bcher-kva.example/a"},
      {"https://BÜCHER.Example", "https", "xn--bcher-kva.example", {}, "/", {}, {}, "https://xn--bcher-kva.example/"},
      {"https://xn--bcher-kva.example",
       "https",
       "xn--bcher-kva.example",
       {},
       "/",
       {},
       {},
       "https://xn--bcher-kva.example/"},
      {"HTTPS://WWW.Example.COM:8443/P?q=1#f",
       "https",
       "www.example.com",
       "8443",
       "/P",
       {},
       {},
       "https://www.example.com:8443/P?q=1#f"},
      {"https://ann:s%40cret@example.com/x",
       "https",
       "example.com",
       {},
       "/x",
       "ann",
       "s%40cret",
       "https://ann:s%40cret@example.com/x"},
      {"http://[2001:DB8::1]:8080/", "http", "[2001:db8::1]", "8080", "/", {}, {}, "http://[2001:db8::1]:8080/"},
      {"postgres://me@DB.internal:5432/app",
       "postgres",
       "db.internal",
       "5432",
       "/app",
       "me",
       {},
       "postgres://me@db.internal:5432/app"},
      {"otpauth://totp/Bank:ann?secret=JBSW",
       "otpauth",
       "totp",
       {},
       "/Bank:ann",
       {},
       {},
       "otpauth://totp/Bank:ann?secret=JBSW"},
  };
  for (const Parts& c : cases) {
    const auto url = Url::parse(c.text);
    ASSERT_TRUE(url.has_value()) << c.text;
    EXPECT_EQ(url->scheme(), c.scheme) << c.text;
    EXPECT_EQ(url->host(), c.host) << c.text;
    EXPECT_EQ(url->port(), c.port) << c.text;
    EXPECT_EQ(url->path(), c.path) << c.text;
    const auto user = url->user();
    EXPECT_EQ(user ? std::optional<std::string>(std::string(user->view())) : std::nullopt, c.user) << c.text;
    const auto password = url->password();
    EXPECT_EQ(password ? std::optional<std::string>(std::string(password->view())) : std::nullopt, c.password)
        << c.text;
    EXPECT_EQ(url->text(), c.whole) << c.text;
  }
}

TEST(Url, RefusesWhatIsNoAddress) {
  for (const std::string& text :
       std::vector<std::string>{"", "not a url", "https://", "https://exa mple.com/", "https://a.com:99999/",
                                "https://[::1/", "://example.com", std::string("https://a.com/\0b", 15)})
    EXPECT_FALSE(Url::parse(text).has_value()) << text;
}

TEST(Url, PageTextIsEncodedOutsideTheHostOnly) {
  EXPECT_FALSE(Url::parse("https://bücher.example/ein buch").has_value());
  const auto url = Url::parse("https://bücher.example/ein buch/ü?q=a b", Url::Reading::page_text);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->text(), "https://xn--bcher-kva.example/ein%20buch/%C3%BC?q=a%20b");
}

TEST(Url, DefaultPortsFragmentsAndReferences) {
  auto url = Url::parse("https://Example.com:443/a/b#top");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->port_or_default(), "443");
  EXPECT_EQ(Url::parse("https://example.com")->port_or_default(), "443");
  url->drop_fragment();
  EXPECT_EQ(url->text(Url::Port::default_dropped), "https://example.com/a/b");
  EXPECT_EQ(url->resolve("../icon.png")->text(), "https://example.com:443/icon.png");
  EXPECT_EQ(url->resolve("//CDN.bücher.example/i.svg")->text(), "https://cdn.xn--bcher-kva.example/i.svg");
  EXPECT_EQ(url->resolve("http://[::1]:8/")->host(), "[::1]");
}

TEST(Url, BareHostsTakeTheSameForm) {
  struct Case {
    std::string host, normal;
  };
  const std::vector<Case> cases = {
      {"bücher.example", "xn--bcher-kva.example"},
      {"WWW.Example.com", "www.example.com"},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"Ex.com:8443", "ex.com:8443"},
      {"[::1]", "[::1]"},
      {"not a host", "not a host"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::net::normal_host(c.host), c.normal) << c.host;
}

// libcurl's URL parser is called here only, so that no address is read
// with rules of its own.
TEST(Url, NoOtherSourceCallsLibcurlsUrlParser) {
  namespace fs = std::filesystem;
  const fs::path root = ORBALEN_SOURCE_DIR;
  std::vector<std::string> callers;
  for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
    const std::string name = entry->path().filename().string();
    if (entry->is_directory() && (name.starts_with('.') || name == "build")) {
      entry.disable_recursion_pending();
      continue;
    }
    const auto extension = entry->path().extension();
    if (!entry->is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
    const fs::path relative = entry->path().lexically_relative(root);
    if (relative == "platform/net/url.cpp" || relative == "platform/tests/url_test.cpp") continue;
    std::ifstream in(entry->path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* call : {"curl_url(", "curl_url_set(", "curl_url_get(", "CURLUPART_"})
      if (text.find(call) != std::string::npos) {
        callers.push_back(relative.string());
        break;
      }
  }
  EXPECT_EQ(callers, std::vector<std::string>{});
}

}  // namespace url_test
