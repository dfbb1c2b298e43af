// User, host and port read from ssh command lines equal what OpenSSH's own
// parser makes of the same arguments (`ssh -G`, without any config file).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app_core/services/smart_paste_typed.hpp"

namespace smart_paste_ssh_external {

std::map<std::string, std::string> ssh_config_of(const std::string& arguments) {
  const std::string command = "ssh -F /dev/null -G " + arguments + " 2>/dev/null";
  std::map<std::string, std::string> config;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
      std::istringstream line(buffer);
      std::string key, value;
      line >> key >> value;
      config[key] = value;
    }
    ::pclose(pipe);
  }
  return config;
}

TEST(SmartPasteSsh, UserHostAndPortAgreeWithOpenssh) {
  // Fixed arguments without shell characters.
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"ssh -p 2222 deploy@203.0.113.5", "-p 2222 deploy@203.0.113.5"},
      {"$ ssh admin@db.example.com -p 22", "admin@db.example.com -p 22"},
      {"  ssh -p2200 a.b-c_d@host-1.example.org", "-p2200 a.b-c_d@host-1.example.org"},
      {"ssh root@10.1.2.3", "root@10.1.2.3"},
  };
  for (const auto& [line, arguments] : lines) {
    const auto typed = app_core::services::detect_typed_item(line, false);
    ASSERT_TRUE(typed.has_value()) << line;
    const auto config = ssh_config_of(arguments);
    ASSERT_TRUE(config.contains("hostname")) << "ssh -G did not run";
    EXPECT_EQ(typed->username, config.at("user")) << line;
    EXPECT_EQ(typed->extra("host")->view(), config.at("hostname")) << line;
    const auto* port = typed->extra("port");
    EXPECT_EQ(port ? std::string(port->view()) : std::string("22"), config.at("port")) << line;
  }
}

}  // namespace smart_paste_ssh_external
