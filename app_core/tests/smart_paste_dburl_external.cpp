// Database URLs read as Python's urlsplit and unquote read them: user name,
// password, host, port and the first path segment. Hosts are compared
// without brackets and letter case, which the two parsers normalise apart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app_core/services/smart_paste_typed.hpp"
#include "base/utf8.hpp"

namespace smart_paste_dburl_external {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* python_script = R"(
import json, sys
from urllib.parse import urlsplit, unquote
out = []
for url in json.load(open(sys.argv[1])):
    parts = urlsplit(url)
    segments = [s for s in parts.path.split('/') if s]
    out.append({
        'user': unquote(parts.username) if parts.username else None,
        'password': unquote(parts.password) if parts.password is not None else None,
        'host': parts.hostname,
        'port': str(parts.port) if parts.port is not None else None,
        'database': segments[0] if segments else None,
    })
print(json.dumps(out))
)";

json python_parts(const std::vector<std::string>& urls) {
  const auto dir = fs::temp_directory_path();
  const auto in_path = dir / ("orbalen-dburl-" + std::to_string(::getpid()) + ".json");
  const auto script_path = dir / ("orbalen-dburl-" + std::to_string(::getpid()) + ".py");
  std::ofstream(in_path) << json(urls).dump();
  std::ofstream(script_path) << python_script;
  const std::string command = "python3 '" + script_path.string() + "' '" + in_path.string() + "'";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  fs::remove(in_path);
  fs::remove(script_path);
  return out.empty() ? json() : json::parse(out);
}

std::string host_key(std::string host) {
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return base::ascii_lower(host);
}

json text_or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(); }

TEST(SmartPasteDbUrl, PartsAgreeWithPythonUrlsplit) {
  const std::vector<std::string> urls = {
      "postgres://app:s3cret@db.example.com:5432/orders",
      "postgresql://app@db.example.com/orders?sslmode=require",
      "mysql://root:p%40ss%2Fw0rd@127.0.0.1:3306/shop",
      "mongodb+srv://us%40er:p%zz%4@Cluster0.Example.NET/appdb?retryWrites=true",
      "redis://:only-a-password@cache.example.com:6380/0",
      "rediss://default:pw@[2001:db8::1]:6379",
      "sqlserver://sa:Pa%24%24word@SQL.example.com:1433//master",
      "clickhouse://reader:@ch.example.com:8123/analytics",
      "oracle://scott:tiger@ora.example.com:1521/ORCLPDB1",
  };
  const auto expected = python_parts(urls);
  ASSERT_EQ(expected.size(), urls.size()) << "python3 did not run";
  for (std::size_t i = 0; i < urls.size(); ++i) {
    const auto typed = app_core::services::detect_typed_item(urls[i], false);
    ASSERT_TRUE(typed.has_value()) << "url #" << i;
    const auto& want = expected[i];
    EXPECT_EQ(text_or_null(typed->username), want["user"]) << "url #" << i;
    const std::optional<std::string> password =
        typed->password ? std::optional<std::string>(std::string(typed->password->view())) : std::nullopt;
    EXPECT_EQ(text_or_null(password), want["password"]) << "url #" << i;
    EXPECT_EQ(host_key(std::string(typed->extra("host")->view())), want["host"].get<std::string>()) << "url #" << i;
    const auto* port = typed->extra("port");
    EXPECT_EQ(port ? json(std::string(port->view())) : json(), want["port"]) << "url #" << i;
    const auto* database = typed->extra("database");
    EXPECT_EQ(database ? json(std::string(database->view())) : json(), want["database"]) << "url #" << i;
  }
}

}  // namespace smart_paste_dburl_external
