// The router without sockets: the file protocol's replies, the token check,
// the path rule and the request-reading rules of the connection layer.
#include <gtest/gtest.h>

#include <chrono>

#include "safecore/lan_sync/devices.hpp"
#include "safecore/tests/lan/lan_test_support.hpp"

namespace lan_router_test {

using lan_test_support::Fixture;
using lan_test_support::read_text;
using lan_test_support::write_text;
namespace server = safecore::lan_sync::server;

TEST(LanRouter, RepliesOfTheFileProtocol) {
  Fixture f;
  const std::string token = f.pair_token();
  write_text(f.share / "v" / "a.bin", "hello");
  struct Case {
    std::string method, path;
    std::optional<std::string> param;
    std::optional<std::string> token;
    std::string body;
    int status;
    std::string reply;  // empty: not compared
    std::string content_type;
  };
  const std::string bearer = token;
  const std::vector<Case> cases = {
      {"GET", "/v1/list", {}, {}, {}, 401, "unauthorized", "text/plain; charset=utf-8"},
      {"GET", "/nowhere", {}, {}, {}, 401, "unauthorized", "text/plain; charset=utf-8"},
      {"GET", "/v1/list", {}, std::string("wrong"), {}, 401, "unauthorized", "text/plain; charset=utf-8"},
      {"GET", "/v1/list", {}, std::string(""), {}, 401, "unauthorized", "text/plain; charset=utf-8"},
      {"GET", "/v1/file", std::string("v/a.bin"), bearer, {}, 200, "hello", "application/octet-stream"},
      {"GET", "/v1/file", std::string("v/missing"), bearer, {}, 404, "not found", "text/plain; charset=utf-8"},
      {"GET", "/v1/file", {}, bearer, {}, 404, "no such route", "text/plain; charset=utf-8"},
      {"GET", "/v1/file", std::string(""), bearer, {}, 400, "bad path", "text/plain; charset=utf-8"},
      {"GET", "/v1/meta", std::string("v/missing"), bearer, {}, 404, "not found", "text/plain; charset=utf-8"},
      {"GET", "/v1/vault", {}, bearer, {}, 404, "not registered", "text/plain; charset=utf-8"},
      {"HEAD", "/v1/list", {}, bearer, {}, 404, "no such route", "text/plain; charset=utf-8"},
      {"OPTIONS", "/v1/list", {}, bearer, {}, 404, "no such route", "text/plain; charset=utf-8"},
      {"get", "/v1/list", {}, bearer, {}, 404, "no such route", "text/plain; charset=utf-8"},
      {"PUT", "/v1/file", std::string("v/new.bin"), bearer, "written", 204, "", "text/plain; charset=utf-8"},
      {"DELETE", "/v1/file", std::string("v/never"), bearer, {}, 204, "", "text/plain; charset=utf-8"},
      {"POST", "/v1/file", std::string("v/a.bin"), bearer, {}, 404, "no such route", "text/plain; charset=utf-8"},
      {"POST", "/pair", {}, {}, "[1]", 400, "missing code", "text/plain; charset=utf-8"},
      {"POST", "/pair", {}, {}, R"({"code":1})", 400, "missing code", "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) {
    auto reply = f.call(c.method, c.path, c.param, c.token, c.body);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path;
    if (!c.reply.empty() || c.status == 204) {
      EXPECT_EQ(reply.body, c.reply) << c.method << " " << c.path;
    }
    EXPECT_EQ(reply.content_type, c.content_type) << c.method << " " << c.path;
  }
  EXPECT_EQ(read_text(f.share / "v" / "new.bin"), "written");

  auto meta = f.call("GET", "/v1/meta", "v/a.bin", bearer);
  EXPECT_EQ(meta.status, 200);
  EXPECT_TRUE(meta.body.starts_with(R"({"size":5,"modified_at":)")) << meta.body;
  EXPECT_TRUE(meta.body.ends_with(R"(,"etag":null})")) << meta.body;
  auto list = f.call("GET", "/v1/list", std::nullopt, bearer);
  EXPECT_EQ(list.content_type, "application/json");
  EXPECT_TRUE(list.body.starts_with(R"([{"path":"v/a.bin","size":5,"modified_at":)")) << list.body;
  f.state->vault_id.with([](std::optional<std::string>& id) { id = "0123"; });
  EXPECT_EQ(f.call("GET", "/v1/vault", std::nullopt, bearer).body, R"({"vault_id":"0123"})");
}

TEST(LanRouter, PathsNeverLeaveTheShareFolder) {
  Fixture f;
  const std::string token = f.pair_token();
  write_text(f.root.path() / "outside.txt", "secret");
  for (const std::string path :
       {"/a", "a\\b", "a//b", "a/", "../a", "a/..", "../outside.txt", "v/../../outside.txt", "..", "/etc/passwd"}) {
    for (const std::string method : {"GET", "PUT", "DELETE"}) {
      auto reply = f.call(method, "/v1/file", path, token, "x");
      EXPECT_EQ(reply.status, 400) << method << " " << path;
      EXPECT_EQ(reply.body, "bad path");
    }
    EXPECT_EQ(f.call("GET", "/v1/meta", path, token).status, 400) << path;
  }
  EXPECT_EQ(read_text(f.root.path() / "outside.txt"), "secret");
  EXPECT_TRUE(server::is_valid_rel_path("a/./b"));
  EXPECT_TRUE(server::is_valid_rel_path(".hidden"));
  // A link inside the share folder is refused by the store.
  std::filesystem::create_directory_symlink(f.root.path(), f.share / "link");
  auto through_link = f.call("GET", "/v1/file", "link/outside.txt", token);
  EXPECT_NE(through_link.status, 200);
  EXPECT_NE(through_link.body, "secret");
}

TEST(LanRouter, RequestReadingRules) {
  EXPECT_EQ(server::path_parameter("a=1&path=x%2Fy&path=z"), "x/y");
  EXPECT_EQ(server::path_parameter("path=a+b"), "a+b");
  EXPECT_EQ(server::path_parameter("path=100%"), "100%");
  EXPECT_EQ(server::path_parameter("path=%zz"), "%zz");
  EXPECT_EQ(server::path_parameter("path=%7E%20"), "~ ");
  EXPECT_EQ(server::path_parameter("PATH=x"), std::nullopt);
  EXPECT_EQ(server::path_parameter("path"), std::nullopt);
  EXPECT_EQ(server::path_parameter("path="), "");
  EXPECT_EQ(server::path_parameter("path=%FF"), "\xEF\xBF\xBD");
  EXPECT_EQ(server::bearer_token("Bearer "), base::SecretString(""));
  EXPECT_EQ(server::bearer_token("Bearer abc"), base::SecretString("abc"));
  EXPECT_EQ(server::bearer_token("bearer abc"), std::nullopt);
  EXPECT_EQ(server::bearer_token("Bearer ab\xC3\xA9"), std::nullopt);
  EXPECT_EQ(server::bearer_token("Bearer\tabc"), std::nullopt);
}

TEST(LanRouter, LastSeenMovesAndIsSavedHourly) {
  Fixture f;
  const std::string token = f.pair_token();
  const auto saved_last_seen = [&] {
    auto devices = safecore::lan_sync::parse_devices(read_text(f.state_dir / "lan-server.devices.json"));
    return devices && devices->size() == 1 ? (*devices)[0].last_seen : 0;
  };
  const std::uint64_t paired = saved_last_seen();
  f.clock.advance(std::chrono::seconds(3600));
  EXPECT_EQ(f.call("GET", "/v1/list", std::nullopt, token).status, 200);
  EXPECT_EQ(saved_last_seen(), paired);
  f.state->devices.with([&](auto& devices) { EXPECT_EQ(devices[0].last_seen, paired + 3600); });
  f.clock.advance(std::chrono::seconds(3601));
  EXPECT_EQ(f.call("GET", "/v1/list", std::nullopt, token).status, 200);
  EXPECT_EQ(saved_last_seen(), paired + 7201);
}

TEST(LanRouter, PoisonedLockAnswers500) {
  Fixture f;
  try {
    f.state->devices.with([](auto&) -> int { throw std::runtime_error("fault"); });
  } catch (const std::exception&) {
  }
  auto reply = f.call("GET", "/v1/list", std::nullopt, std::string("x"));
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, "handler panicked");
}

}  // namespace lan_router_test
