#include "app_core/models/foreground_app.hpp"

#include <array>
#include <span>
#include <utility>

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "app_core/models/vault_item.hpp"
#include "base/encoding.hpp"

namespace app_core::models {
namespace {

std::string trimmed_entry(const QVariantMap& map, const char* key) {
  const auto found = map.find(QString::fromLatin1(key));
  if (found == map.end() || found->typeId() != QMetaType::QString) return {};
  return std::string(trim_text(found->toString().toStdString()));
}

std::optional<std::vector<std::uint8_t>> icon_of(const QVariantMap& map) {
  const auto found = map.find(QStringLiteral("iconPng"));
  if (found == map.end()) return std::nullopt;
  const QVariant& value = *found;
  if (value.typeId() == QMetaType::QByteArray) {
    const QByteArray bytes = value.toByteArray();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  if (value.typeId() == QMetaType::QVariantList) {
    std::vector<std::uint8_t> bytes;
    for (const QVariant& element : value.toList()) {
      bool ok = false;
      const int byte = element.toInt(&ok);
      if (!ok) return std::nullopt;
      bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    return bytes;
  }
  if (value.typeId() == QMetaType::QString) {
    const std::string text = value.toString().toStdString();
    if (text.empty()) return std::nullopt;
    auto decoded = base::base64_decode(text, base::Base64Form::standard_padded);
    if (!decoded) return std::nullopt;
    return std::vector<std::uint8_t>(decoded->begin(), decoded->end());
  }
  return std::nullopt;
}

// Linux entries are the lower-cased base names of the browsers' executables.
constexpr std::array<std::pair<std::string_view, BrowserIdentity>, 20> browser_table = {{
    {"com.google.chrome", BrowserIdentity::Chrome},
    {"com.apple.safari", BrowserIdentity::Safari},
    {"com.apple.safaritechnologypreview", BrowserIdentity::Safari},
    {"org.mozilla.firefox", BrowserIdentity::Firefox},
    {"com.microsoft.edgemac", BrowserIdentity::Edge},
    {"com.brave.browser", BrowserIdentity::Brave},
    {"chrome.exe", BrowserIdentity::Chrome},
    {"firefox.exe", BrowserIdentity::Firefox},
    {"msedge.exe", BrowserIdentity::Edge},
    {"brave.exe", BrowserIdentity::Brave},
    {"chrome", BrowserIdentity::Chrome},
    {"google-chrome", BrowserIdentity::Chrome},
    {"chromium", BrowserIdentity::Chrome},
    {"chromium-browser", BrowserIdentity::Chrome},
    {"firefox", BrowserIdentity::Firefox},
    {"firefox-esr", BrowserIdentity::Firefox},
    {"msedge", BrowserIdentity::Edge},
    {"microsoft-edge", BrowserIdentity::Edge},
    {"brave", BrowserIdentity::Brave},
    {"brave-browser", BrowserIdentity::Brave},
}};

struct KnownApp {
  std::string_view identity;
  std::array<std::string_view, 3> domains;
};

constexpr std::array<std::string_view, 3> wechat{"wechat.com", "weixin.qq.com", ""};
constexpr std::array<std::string_view, 3> qq{"qq.com", "", ""};
constexpr std::array<std::string_view, 3> wework{"work.weixin.qq.com", "", ""};
constexpr std::array<std::string_view, 3> dingtalk{"dingtalk.com", "", ""};
constexpr std::array<std::string_view, 3> alipay{"alipay.com", "", ""};
constexpr std::array<std::string_view, 3> netease_music{"music.163.com", "163.com", ""};
constexpr std::array<std::string_view, 3> foxmail{"foxmail.com", "qq.com", ""};
constexpr std::array<std::string_view, 3> slack{"slack.com", "", ""};
constexpr std::array<std::string_view, 3> discord{"discord.com", "", ""};
constexpr std::array<std::string_view, 3> teams{"microsoft.com", "live.com", "microsoftonline.com"};
constexpr std::array<std::string_view, 3> zoom{"zoom.us", "", ""};
constexpr std::array<std::string_view, 3> spotify{"spotify.com", "", ""};
constexpr std::array<std::string_view, 3> github{"github.com", "", ""};
constexpr std::array<std::string_view, 3> figma{"figma.com", "", ""};
constexpr std::array<std::string_view, 3> notion{"notion.so", "", ""};
constexpr std::array<std::string_view, 3> docker{"docker.com", "", ""};
constexpr std::array<std::string_view, 3> postman{"postman.com", "", ""};
constexpr std::array<std::string_view, 3> jetbrains{"jetbrains.com", "", ""};

// Desktop, phone and Windows entries of one service share its domains; the
// Linux executables of the services that ship one are keyed the same way.
constexpr std::array<KnownApp, 46> known_apps = {{
    {"com.tencent.xinwechat", wechat},
    {"com.tencent.qq", qq},
    {"com.tencent.weworkmac", wework},
    {"com.alibaba.dingtalkmac", dingtalk},
    {"com.alipay.alipaymac", alipay},
    {"com.netease.163music", netease_music},
    {"com.sohu.mac.foxmail", foxmail},
    {"com.tinyspeck.slackmacgap", slack},
    {"com.hnc.discord", discord},
    {"com.microsoft.teams2", teams},
    {"us.zoom.xos", zoom},
    {"com.spotify.client", spotify},
    {"com.github.githubclient", github},
    {"com.figma.desktop", figma},
    {"notion.id", notion},
    {"com.electron.dockerdesktop", docker},
    {"com.postmanlabs.mac", postman},
    {"com.jetbrains.intellij", jetbrains},
    {"com.microsoft.vscode", github},
    {"com.tencent.xin", wechat},
    {"com.tencent.mqq", qq},
    {"com.tencent.ww", wework},
    {"com.laiwang.dingtalk", dingtalk},
    {"com.alipay.iphoneclient", alipay},
    {"com.netease.cloudmusic", netease_music},
    {"com.tinyspeck.chatlyio", slack},
    {"com.hammerandchisel.discord", discord},
    {"com.microsoft.skype.teams", teams},
    {"us.zoom.videomeetings", zoom},
    {"com.github.stormbreaker.prod", github},
    {"wechat.exe", wechat},
    {"qq.exe", qq},
    {"wxwork.exe", wework},
    {"dingtalk.exe", dingtalk},
    {"alipay.exe", alipay},
    {"slack.exe", slack},
    {"discord.exe", discord},
    {"teams.exe", teams},
    {"zoom.exe", zoom},
    {"spotify.exe", spotify},
    {"code.exe", github},
    {"slack", slack},
    {"discord", discord},
    {"zoom", zoom},
    {"spotify", spotify},
    {"code", github},
}};

}  // namespace

std::optional<ForegroundApp> ForegroundApp::from_channel(const QVariant& reply) {
  if (reply.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = reply.toMap();
  std::string identity = trimmed_entry(map, "identity");
  std::string name = trimmed_entry(map, "name");
  if (identity.empty() && name.empty()) return std::nullopt;
  ForegroundApp app;
  app.identity = identity.empty() ? name : identity;
  app.name = name.empty() ? identity : name;
  app.icon_png = icon_of(map);
  return app;
}

std::optional<BrowserIdentity> ForegroundApp::browser() const {
  const std::string key = lower_text(identity);
  for (const auto& [entry, browser] : browser_table)
    if (entry == key) return browser;
  return std::nullopt;
}

std::vector<std::string_view> ForegroundApp::known_domains() const {
  const std::string key = lower_text(identity);
  for (const auto& app : known_apps) {
    if (app.identity != key) continue;
    std::vector<std::string_view> domains;
    for (auto domain : app.domains)
      if (!domain.empty()) domains.push_back(domain);
    return domains;
  }
  return {};
}

std::string ForegroundApp::to_string() const {
  return "ForegroundApp(" + identity + ", " + name + ", icon=" + (icon_png ? "true" : "false") + ")";
}

}  // namespace app_core::models
