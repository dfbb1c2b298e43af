// Text escaped for a KeePass 2 XML export, which the benchmarks hand to
// pykeepass or keepassxc-cli to make their KDBX yardsticks.
#pragma once

#include <string>
#include <string_view>

namespace bench {

inline std::string xml_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace bench
