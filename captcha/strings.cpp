#include "captcha/strings.hpp"

#include <algorithm>
#include <vector>

namespace captcha {

namespace strings {

using Table = std::map<std::string, std::string, std::less<>>;

const Table& english() {
  static const Table table = {
      {"title", "Security check"},
      {"close", "Close"},
      {"slide", "Slide to fit the puzzle piece"},
      {"behavior", "Unusual activity, try again"},
      {"expired", "Expired, tap to refresh"},
      {"network", "Network error, try again"},
      {"maxerror", "Too many attempts, tap to refresh"},
      {"loadfail", "Failed to load, tap to retry"},
      {"loadnet", "Network hiccup, tap to retry"},
      {"loadsrv", "Service unavailable, tap to retry"},
      {"busy", "Too many requests, retrying in {n}s"},
  };
  return table;
}

const Table& simplified() {
  static const Table table = {
      {"title", "请完成安全验证"},
      {"close", "关闭"},
      {"slide", "向右拖动滑块填充拼图"},
      {"behavior", "操作异常,请重试"},
      {"expired", "验证已过期,点击刷新"},
      {"network", "网络异常,请重试"},
      {"maxerror", "失败次数过多,点击刷新"},
      {"loadfail", "加载失败,点击重试"},
      {"loadnet", "网络不给力,点击重试"},
      {"loadsrv", "服务开小差了,点击重试"},
      {"busy", "操作太频繁,{n} 秒后自动重试"},
  };
  return table;
}

const Table& traditional() {
  static const Table table = {
      {"title", "請完成安全驗證"},
      {"close", "關閉"},
      {"slide", "向右拖動滑塊完成拼圖"},
      {"behavior", "操作異常,請重試"},
      {"expired", "驗證已過期,點擊刷新"},
      {"network", "網路異常,請重試"},
      {"maxerror", "失敗次數過多,點擊刷新"},
      {"loadfail", "載入失敗,點擊重試"},
      {"loadnet", "網路不給力,點擊重試"},
      {"loadsrv", "服務開小差了,點擊重試"},
      {"busy", "操作太頻繁,{n} 秒後自動重試"},
  };
  return table;
}

// Japanese and Korean carry the English texts: no path of this program
// selects them.
const std::vector<std::pair<std::string, const Table*>>& tables() {
  static const std::vector<std::pair<std::string, const Table*>> all = {
      {"en", &english()}, {"zh-CN", &simplified()}, {"zh-TW", &traditional()}, {"ja", &english()}, {"ko", &english()}};
  return all;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view first_part(std::string_view tag) { return tag.substr(0, tag.find('-')); }

}  // namespace strings

TandacheckStrings TandacheckStrings::resolve(std::string_view language, std::string_view platform_tag) {
  std::string tag(language == "auto" ? platform_tag : language);
  std::replace(tag.begin(), tag.end(), '_', '-');
  for (const auto& [name, table] : strings::tables())
    if (name == tag) return TandacheckStrings(name, *table);
  const std::string primary = strings::lower(strings::first_part(tag));
  if (primary == "zh") {
    const std::string folded = strings::lower(tag);
    const bool traditional = folded.find("tw") != std::string::npos || folded.find("hk") != std::string::npos ||
                             folded.find("mo") != std::string::npos || folded.find("hant") != std::string::npos;
    return traditional ? TandacheckStrings("zh-TW", strings::traditional())
                       : TandacheckStrings("zh-CN", strings::simplified());
  }
  for (const auto& [name, table] : strings::tables())
    if (strings::lower(strings::first_part(name)) == primary) return TandacheckStrings(name, *table);
  return TandacheckStrings("en", strings::english());
}

std::string TandacheckStrings::text(std::string_view key) const {
  const auto found = table_.find(key);
  return found != table_.end() ? found->second : std::string(key);
}

std::string TandacheckStrings::busy(long long remaining_ms) const {
  const long long seconds = std::max(1LL, (remaining_ms + 999) / 1000);
  std::string out = text("busy");
  if (const auto at = out.find("{n}"); at != std::string::npos) out.replace(at, 3, std::to_string(seconds));
  return out;
}

}  // namespace captcha
