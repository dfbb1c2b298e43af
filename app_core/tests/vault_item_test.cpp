/*
 * Checks the vault item as a plain value and the reading of the foreground application from a
 * platform reply. The item tests start mostly from trashed_item, which fills enough fields to show
 * what a copy, an edit or a replaced content keeps and what it drops. The rest pin down how
 * unknown, blank or oddly cased text is read. The application tests feed Qt variants into
 * from_channel and look up browsers and domains by identity.
 */
#include "app_core/models/vault_item.hpp"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "app_core/models/foreground_app.hpp"

namespace app_core::models {
namespace vault_item_test {

VaultItem trashed_item() {
  VaultItem item;
  item.id = "i1";
  item.kind = ItemKind::Login;
  item.title = "Mail";
  item.subtitle = "mail.example";
  item.host = "mail.example";
  item.tags = {"work"};
  item.deleted_at = 500;
  item.reminder_due_at = 900;
  item.reminder_lead_days = 3;
  item.reminder = ItemReminder{.kind = ReminderKind::Expiry, .due_at = 900};
  item.attachments = {AttachmentMeta{.id = "a", .name = "f.txt", .mime_type = "text/plain", .size = 3}};
  item.policy.block_clipboard = true;
  item.url_modes = {{"https://mail.example", UrlMatchMode::Exact}};
  return item;
}

// The reminder and the project live on the heap, yet an item is a value as
// before: a copy holds its own, equality compares what they hold, and a
// record without them holds nothing.
TEST(VaultItemValue, TheReminderAndProjectAreCopiedAndComparedByValue) {
  VaultItem item = trashed_item();
  item.project = ProjectData{.repo = "github.com/acme/web", .environments = {}, .variables = {}};
  VaultItem copy = item;
  EXPECT_EQ(copy.reminder, item.reminder);
  EXPECT_EQ(copy.project, item.project);
  // Writes through the copy must not reach the original, so the copy needs its own project and
  // reminder and not a second pointer to the same ones.
  copy.project->repo = "github.com/acme/api";
  copy.reminder->due_at = 1000;
  EXPECT_EQ(item.project->repo, "github.com/acme/web");
  EXPECT_EQ(item.reminder->due_at, 900);
  EXPECT_FALSE(copy.project == item.project);
  EXPECT_FALSE(copy.reminder == item.reminder);
  VaultItem moved = std::move(copy);
  EXPECT_EQ(moved.project->repo, "github.com/acme/api");
  const VaultItem bare;
  EXPECT_TRUE(bare.project == std::nullopt);
  EXPECT_FALSE(bare.reminder.has_value());
  EXPECT_FALSE(bare.project == item.project);
  EXPECT_EQ(bare.project.as_optional(), std::nullopt);
  EXPECT_EQ(item.reminder.as_optional()->due_at, 900);
}

TEST(VaultItem, CopyWithTellsAnAbsentDeletedAtFromOneNotGiven) {
  const VaultItem item = trashed_item();
  EXPECT_EQ(item.copy_with({}).deleted_at, 500);
  // Three cases have to be told apart: not given keeps 500, cleared_time() leaves the item without
  // a deletion time, and a given time replaces it. A plain std::nullopt would not say which of the
  // first two is meant.
  EXPECT_EQ(item.copy_with({.deleted_at = cleared_time()}).deleted_at, std::nullopt);
  EXPECT_EQ(item.copy_with({.deleted_at = std::optional<TimeMs>(700)}).deleted_at, 700);
  // Any other field given as absent keeps its value.
  EXPECT_EQ(item.copy_with({.title = std::nullopt}).title, "Mail");
  EXPECT_EQ(item.copy_with({.title = "Post"}).title, "Post");
}

TEST(VaultItem, ClearReminderWinsOverReminderArguments) {
  // Both requests arrive together, and clearing wins: the 5 days are dropped too, not stored
  // without a reminder.
  const VaultItem cleared = trashed_item().copy_with({.reminder_lead_days = 5, .clear_reminder = true});
  EXPECT_EQ(cleared.reminder_due_at, std::nullopt);
  EXPECT_EQ(cleared.reminder_lead_days, std::nullopt);
  EXPECT_FALSE(cleared.reminder.has_value());
  const VaultItem kept = trashed_item().copy_with({.reminder_lead_days = 5});
  EXPECT_EQ(kept.reminder_lead_days, 5);
  EXPECT_TRUE(kept.reminder.has_value());
}

TEST(VaultItem, CopyWithAndWithContentKeepWhatTheyDoNotSet) {
  const VaultItem item = trashed_item();
  const VaultItem copy = item.copy_with({.title = "T", .urls = std::vector<std::string>{"x"}, .version = 9});
  EXPECT_EQ(copy.tags, item.tags);
  EXPECT_EQ(copy.kind, item.kind);
  EXPECT_EQ(copy.subtitle, item.subtitle);
  EXPECT_EQ(copy.host, item.host);
  EXPECT_EQ(copy.attachments.size(), 1u);
  EXPECT_EQ(copy.policy, item.policy);
  EXPECT_EQ(copy.url_modes, item.url_modes);
  EXPECT_EQ(copy.version, 9);

  // The content is replaced as a whole, so the subtitle, not given here, is lost. The host, the
  // deletion time, the policy and the URL modes are not content and stay. A kind left out keeps
  // the old one, as the last check shows.
  const VaultItem content = item.with_content({.tags = {"home"}, .title = "New", .kind = ItemKind::Password});
  EXPECT_EQ(content.kind, ItemKind::Password);
  EXPECT_EQ(content.tags, std::vector<std::string>{"home"});
  EXPECT_EQ(content.subtitle, std::nullopt);  // content replaced whole
  EXPECT_EQ(content.host, item.host);
  EXPECT_EQ(content.deleted_at, item.deleted_at);
  EXPECT_EQ(content.policy, item.policy);
  EXPECT_EQ(content.url_modes, item.url_modes);
  EXPECT_EQ(item.with_content({}).kind, ItemKind::Login);
}

TEST(VaultItem, PasskeyNeedsACustomItemWithTheExactTag) {
  struct Case {
    ItemKind kind;
    std::string tag;
    bool passkey;
  };
  for (const Case& c : {Case{ItemKind::CustomItem, "passkey", true}, Case{ItemKind::CustomItem, "Passkey", false},
                        Case{ItemKind::Login, "passkey", false}}) {
    VaultItem item;
    item.kind = c.kind;
    item.tags = {"other", c.tag};
    // The value is there in each case, so a missing passkey_rp_id can come only from the item not
    // being a passkey, not from a missing entry.
    item.extra = {{"passkey_rp_id", "example.com"}};
    EXPECT_EQ(item.is_passkey(), c.passkey) << c.tag;
    EXPECT_EQ(item.passkey_rp_id().has_value(), c.passkey) << c.tag;
  }
}

TEST(VaultItem, PasskeyValueFallsBackToTheFirstNonEmptyCustomField) {
  VaultItem item;
  item.kind = ItemKind::CustomItem;
  item.tags = {"passkey"};
  item.extra = {{"passkey_rp_id", ""}};
  // The empty entry in extra and the first, empty field are both passed over, and the second field
  // answers. Once extra holds a non-empty value, further down, it goes before the custom fields.
  item.custom_fields = {CustomField{.label = "passkey_rp_id", .value = ""},
                        CustomField{.label = "passkey_rp_id", .value = "rp.example", .order = 1}};
  EXPECT_EQ(item.passkey_rp_id(), "rp.example");
  EXPECT_EQ(item.passkey_value("passkey_user_handle"), std::nullopt);
  item.extra = {{"passkey_rp_id", "extra.example"}};
  EXPECT_EQ(item.passkey_rp_id(), "extra.example");
}

TEST(VaultItem, SiteUrlsAddTrimmedNonBlankUrlFields) {
  VaultItem item;
  item.urls = {"https://a.example"};
  // The item's own URLs come first. The text field is left out although it looks like a URL,
  // because the type decides and not the value.
  item.custom_fields = {
      CustomField{.label = "alt", .type = CustomFieldType::Url, .value = "  https://b.example \t"},
      CustomField{.label = "blank", .type = CustomFieldType::Url, .value = "   "},
      CustomField{.label = "text", .type = CustomFieldType::Text, .value = "https://c.example"},
  };
  EXPECT_EQ(item.site_urls(), (std::vector<std::string>{"https://a.example", "https://b.example"}));
}

TEST(VaultItem, AiAccessLevelFollowsTheTwoFlags) {
  VaultItem item;
  EXPECT_EQ(item.ai_access(), AiAccess::None);
  // This flag does nothing by itself: ai_readable opens the access, and ai_use_only then narrows
  // it from Read to Use.
  item.ai_use_only = true;
  EXPECT_EQ(item.ai_access(), AiAccess::None);
  item.ai_readable = true;
  EXPECT_EQ(item.ai_access(), AiAccess::Use);
  item.ai_use_only = false;
  EXPECT_EQ(item.ai_access(), AiAccess::Read);
}

TEST(VaultItem, KindAndFieldTypeTextsReadUnknownsAsDefaults) {
  EXPECT_EQ(item_kind_from_core_text("secure_note"), ItemKind::SecureNote);
  EXPECT_EQ(item_kind_from_core_text("project"), ItemKind::Project);
  EXPECT_EQ(item_kind_from_core_text("spaceship"), ItemKind::CustomItem);
  EXPECT_EQ(item_kind_core_text(ItemKind::CustomItem), "custom_item");
  EXPECT_EQ(custom_field_type_from_name("multiline"), CustomFieldType::Multiline);
  // Names are matched with their case. An unknown field type falls back to Text, while an unknown
  // kind, above, becomes a custom item.
  EXPECT_EQ(custom_field_type_from_name("Multiline"), CustomFieldType::Text);
  EXPECT_EQ(custom_field_type_name(CustomFieldType::Otp), "otp");
}

TEST(VaultItem, ProjectDataComparesListsInOrder) {
  // Both hold the same links in a different order, which must count as a change.
  ProjectEnvironment env{.stage = "prod", .links = {{"a", "A"}, {"b", "B"}}};
  ProjectEnvironment swapped{.stage = "prod", .links = {{"b", "B"}, {"a", "A"}}};
  EXPECT_EQ((ProjectData{.repo = "r", .environments = {env}}), (ProjectData{.repo = "r", .environments = {env}}));
  EXPECT_NE((ProjectData{.repo = "r", .environments = {env}}), (ProjectData{.repo = "r", .environments = {swapped}}));
}

TEST(VaultItem, TrimAndLowerHandleUnicode) {
  // An ideographic space and a no-break space surround the text; trimming ASCII blanks alone would
  // leave both in place.
  EXPECT_EQ(trim_text("\u3000 Git\u00a0\n"), "Git");
  EXPECT_EQ(trim_text("   "), "");
  EXPECT_EQ(lower_text("GitHub ÄÖ"), "github äö");
}

// An invalid variant leaves its key out, so {} gives a reply without the key, while QString("")
// gives one with an empty text. The tables need both.
QVariantMap channel_map(QVariant identity, QVariant name, QVariant icon = {}) {
  QVariantMap map;
  if (identity.isValid()) map.insert("identity", identity);
  if (name.isValid()) map.insert("name", name);
  if (icon.isValid()) map.insert("iconPng", icon);
  return map;
}

TEST(ForegroundApp, FromChannelTable) {
  struct Case {
    const char* what;
    QVariant reply;
    std::optional<std::string> identity;
    std::string name;
    std::optional<std::vector<std::uint8_t>> icon;
  };
  const QVariantList ints{1, 2, 255};
  // Blank or missing names borrow from each other, and the reply is refused only when neither has
  // text. The icon is less strict: one that cannot be read is dropped and the application kept.
  // The byte array and the base64 text expect the same three bytes, 0x50 and 0x4e being 'P' and
  // 'N'.
  const std::vector<Case> cases = {
      {"not a map", QVariant(QStringLiteral("x")), std::nullopt, "", std::nullopt},
      {"both blank", channel_map(QString("  "), QString("")), std::nullopt, "", std::nullopt},
      {"empty identity takes the name", channel_map(QString(""), QString("  Slack ")), "Slack", "Slack", std::nullopt},
      {"missing name takes the identity", channel_map(QString("code"), {}), "code", "code", std::nullopt},
      {"bytes", channel_map(QString("a"), QString("A"), QByteArray("\x89PN", 3)), "a", "A",
       std::vector<std::uint8_t>{0x89, 'P', 'N'}},
      {"integer list", channel_map(QString("a"), QString("A"), ints), "a", "A", std::vector<std::uint8_t>{1, 2, 255}},
      {"base64", channel_map(QString("a"), QString("A"), QString("iVBO")), "a", "A",
       std::vector<std::uint8_t>{0x89, 0x50, 0x4e}},
      {"bad base64", channel_map(QString("a"), QString("A"), QString("!!!")), "a", "A", std::nullopt},
      {"blank base64", channel_map(QString("a"), QString("A"), QString("")), "a", "A", std::nullopt},
      {"other icon type", channel_map(QString("a"), QString("A"), 42), "a", "A", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto app = ForegroundApp::from_channel(c.reply);
    // Asserted first, so that past the next line both the result and the expected identity hold a
    // value and can be dereferenced.
    ASSERT_EQ(app.has_value(), c.identity.has_value()) << c.what;
    if (!app) continue;
    EXPECT_EQ(app->identity, *c.identity) << c.what;
    EXPECT_EQ(app->name, c.name) << c.what;
    EXPECT_EQ(app->icon_png, c.icon) << c.what;
  }
}

TEST(ForegroundApp, BrowserTableIgnoresCaseAndKnowsLinuxNames) {
  struct Case {
    std::string identity;
    std::optional<BrowserIdentity> browser;
  };
  // Whole identities are matched after ignoring case. "chrome.sh" finds nothing, so a known name
  // with some other ending is not enough.
  for (const Case& c : std::vector<Case>{
           {"CHROME.EXE", BrowserIdentity::Chrome},
           {"com.apple.SafariTechnologyPreview", BrowserIdentity::Safari},
           {"com.microsoft.edgemac", BrowserIdentity::Edge},
           {"google-chrome", BrowserIdentity::Chrome},
           {"chromium-browser", BrowserIdentity::Chrome},
           {"firefox-esr", BrowserIdentity::Firefox},
           {"microsoft-edge", BrowserIdentity::Edge},
           {"brave-browser", BrowserIdentity::Brave},
           {"opera", std::nullopt},
           {"chrome.sh", std::nullopt},
       }) {
    EXPECT_EQ(ForegroundApp{.identity = c.identity}.browser(), c.browser) << c.identity;
  }
}

TEST(ForegroundApp, KnownDomainsShareEntriesAcrossPlatforms) {
  // The application is a temporary that is gone when the lambda returns, so the returned views
  // must point at text that outlives it and not into its own identity.
  const auto domains = [](std::string id) { return ForegroundApp{.identity = std::move(id)}.known_domains(); };
  EXPECT_EQ(domains("slack"), domains("Slack.exe"));
  EXPECT_EQ(domains("com.tinyspeck.slackmacgap"), domains("com.tinyspeck.chatlyio"));
  EXPECT_EQ(domains("code"), domains("com.microsoft.vscode"));
  EXPECT_EQ(domains("code.exe"), (std::vector<std::string_view>{"github.com"}));
  EXPECT_FALSE(domains("zoom").empty());
  EXPECT_TRUE(domains("notepad.exe").empty());
  for (const char* id : {"com.tencent.xinwechat", "notion.id", "com.github.stormbreaker.prod", "wxwork.exe"}) {
    const auto found = domains(id);
    EXPECT_GE(found.size(), 1u) << id;
    EXPECT_LE(found.size(), 3u) << id;
  }
}

TEST(ForegroundApp, TextFormNamesWhetherAnIconIsPresent) {
  // The text form says whether there is an icon and does not print its bytes.
  EXPECT_EQ((ForegroundApp{.identity = "chrome.exe", .name = "Chrome"}.to_string()),
            "ForegroundApp(chrome.exe, Chrome, icon=false)");
  EXPECT_EQ((ForegroundApp{.identity = "a", .name = "b", .icon_png = std::vector<std::uint8_t>{1}}.to_string()),
            "ForegroundApp(a, b, icon=true)");
}

}  // namespace vault_item_test
}  // namespace app_core::models
