/*
 * Checks the item editor's form model and the helper functions around it, with no window involved.
 * A model starts from for_new or from for_existing with a list entry, and apply_fetched later
 * merges the full stored item into it. The tests change the form directly, then read the result
 * back through item_for_create, item_for_update, collect_custom_fields, dirty or validate. The
 * small builders give the same login at two stages, as listed and as fetched, so a test can put
 * typing between the two. A second group at the end checks the functions that choose prompts and
 * cells by kind.
 */
#include "vault_ui/vault/item_edit_model.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vault_ui/vault/item_edit_form_rules.hpp"
#include "vault_ui/vault/item_kind_convert.hpp"

namespace item_edit_model_test {

namespace models = app_core::models;
using app_core::l10n::AppLocalizations;
using models::CustomField;
using models::CustomFieldType;
using models::ItemKind;
using models::VaultItem;
using vault_ui::vault::ItemEditModel;

const AppLocalizations& en = AppLocalizations::en();
const AppLocalizations& zh = AppLocalizations::zh();
// Passed to the model as a plain argument, so the tests do not depend on the machine's clock.
constexpr models::TimeMs now = 1'800'000'000'000;

// These two stand in for the TOTP check that validate() is given. They ignore the text, so a test
// sets the verdict without needing a real key.
bool any_totp(std::string_view) { return true; }
bool no_totp(std::string_view) { return false; }

// The type comes last here, unlike in the struct, so that it can default to Text.
CustomField field(std::string label, std::string value, int order, CustomFieldType type = CustomFieldType::Text) {
  return CustomField{std::move(label), type, base::SecretString(value), order};
}

// The login as the list knows it: no user name, password, addresses, notes or custom fields.
// Version 4 differs from the 1 that a new item gets, so a lost version would show.
VaultItem listed_login() {
  VaultItem item;
  item.id = "i1";
  item.kind = ItemKind::Login;
  item.title = "GitHub";
  item.tags = {"work"};
  item.version = 4;
  return item;
}

// Builds on the listed item so that id, title, tags and version agree. The two custom fields share
// label and value and differ only in order; the tests on duplicates and on moving rely on that.
VaultItem fetched_login() {
  auto item = listed_login();
  item.username = "me@example.com";
  item.password = base::SecretString("stored-pw");
  item.urls = {"https://github.com", "https://gist.github.com"};
  item.notes = "note";
  item.custom_fields = {field("Recovery code", "a", 1), field("Recovery code", "a", 2)};
  return item;
}

// Runs both steps, list entry and then fetch, so the model counts as loaded. The listed copy dies
// when this returns, so the model must not keep the pointer it was given.
ItemEditModel fetched_model(const VaultItem& item) {
  auto listed = item;
  auto model = ItemEditModel::for_existing(item.id, &listed, now, en);
  model.apply_fetched(item);
  return model;
}

// Title, user name and website lose their outer spaces, but the password keeps them, because
// spaces can be part of a password.
TEST(ItemEditModel, NewLoginTrimsUsernameKeepsPasswordAsTyped) {
  auto model = ItemEditModel::for_new(ItemKind::Login, now);
  model.form().title = "  Mail ";
  model.form().username = "  me@example.com  ";
  model.form().password = base::SecretString("  pw  ");
  model.form().website = " https://mail.example.com ";
  const auto item = model.item_for_create("draft-x", now);
  EXPECT_EQ(item.title, "Mail");
  EXPECT_EQ(item.username, "me@example.com");
  ASSERT_TRUE(item.password);
  EXPECT_EQ(item.password->view(), "  pw  ");
  EXPECT_EQ(item.urls, std::vector<std::string>{"https://mail.example.com"});
  // A notes box left empty is stored as no value, not as an empty string.
  EXPECT_FALSE(item.notes);
  EXPECT_EQ(item.version, 1);
}

// The form has one website box but the stored item has two addresses, so the update must carry
// over the second one, which the form does not show.
TEST(ItemEditModel, UnchangedItemWritesTheStoredValues) {
  const auto stored = fetched_login();
  const auto model = fetched_model(stored);
  EXPECT_FALSE(model.dirty());
  const auto item = model.item_for_update();
  EXPECT_EQ(item.urls, stored.urls);
  EXPECT_EQ(item.password, stored.password);
  EXPECT_EQ(item.custom_fields.size(), 2u);
}

// Typing wins over the fetch for the field that was touched, while untouched fields take the
// fetched values. Here "typed" stays although the fetch brings "stored-pw".
TEST(ItemEditModel, PasswordTypedBeforeFetchIsKept) {
  auto listed = listed_login();
  auto model = ItemEditModel::for_existing("i1", &listed, now, en);
  model.form().password = base::SecretString("typed");
  EXPECT_FALSE(model.detail_loaded());
  model.apply_fetched(fetched_login());
  EXPECT_TRUE(model.detail_loaded());
  EXPECT_EQ(model.form().password.view(), "typed");
  EXPECT_EQ(model.form().username, "me@example.com");
  EXPECT_EQ(model.form().website, "https://github.com");
}

// Matching fetched fields against editors must not fold together two stored fields that happen to
// be equal; that would lose one on the next save.
TEST(ItemEditModel, EqualFetchedCustomFieldsBothSurvive) {
  const auto model = fetched_model(fetched_login());
  EXPECT_EQ(model.form().custom_fields.size(), 2u);
}

// The typed field pairs off with one of the two equal fetched fields. One typed and two fetched
// therefore give two editors, not three.
TEST(ItemEditModel, FetchedFieldEqualToAnEditorIsNotDoubled) {
  auto listed = listed_login();
  auto model = ItemEditModel::for_existing("i1", &listed, now, en);
  model.add_custom_field();
  model.form().custom_fields[0].label = "Recovery code";
  model.form().custom_fields[0].value = std::string_view("a");
  model.apply_fetched(fetched_login());
  EXPECT_EQ(model.form().custom_fields.size(), 2u);
}

// With no list entry the model starts as a placeholder, and the fetched item then replaces its
// title, tags, kind and extras. The form is clean afterwards, because the fetched item is also
// what it is compared with.
TEST(ItemEditModel, PlaceholderRebuildsFromTheFetchedItem) {
  auto model = ItemEditModel::for_existing("i9", nullptr, now, en);
  EXPECT_EQ(model.form().title, "New item");
  auto fetched = fetched_login();
  fetched.id = "i9";
  fetched.kind = ItemKind::Database;
  fetched.extra = {{"host", base::SecretString("db.example")}};
  model.apply_fetched(fetched);
  EXPECT_EQ(model.form().title, "GitHub");
  EXPECT_EQ(model.form().tags, std::vector<std::string>{"work"});
  EXPECT_EQ(model.kind(), ItemKind::Database);
  const auto* host = models::find_extra(model.form().extras, "host");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->view(), "db.example");
  EXPECT_FALSE(model.dirty());
  EXPECT_EQ(model.item_for_update().title, "GitHub");
}

// Orders are numbered from 1 by position, and an edit to the second field leaves both positions
// alone.
TEST(ItemEditModel, FirstCustomFieldStaysFirstWithOrdersFromOne) {
  auto model = fetched_model(fetched_login());
  model.form().custom_fields[1].value = std::string_view("b");
  const auto fields = model.item_for_update().custom_fields;
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].order, 1);
  EXPECT_EQ(fields[1].order, 2);
  EXPECT_EQ(fields[1].value.view(), "b");
}

// A field is kept if it has a label or a value. Editors 1 and 3 qualify and keep orders 1 and 3,
// so the skipped second one leaves a gap. Labels are trimmed; values are not.
TEST(ItemEditModel, CollectSkipsEmptyEditorsKeepingGaps) {
  auto model = ItemEditModel::for_new(ItemKind::CustomItem, now);
  for (int i = 0; i < 3; ++i) model.add_custom_field();
  model.form().custom_fields[0].label = " A ";
  model.form().custom_fields[2].value = std::string_view(" v ");
  const auto fields = model.collect_custom_fields();
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].label, "A");
  EXPECT_EQ(fields[1].order, 3);
  EXPECT_EQ(fields[1].value.view(), " v ");
}

// The target index counts positions before the moved field is taken out. Moving 0 to 3 therefore
// means past the last of three, and "first" ends at index 2.
TEST(ItemEditModel, ReorderMovesTheFirstOfThreeBelowTheLast) {
  auto model = ItemEditModel::for_new(ItemKind::CustomItem, now);
  for (const auto* label : {"first", "second", "third"}) {
    model.add_custom_field();
    model.form().custom_fields.back().label = label;
  }
  model.move_custom_field(0, 3);
  std::vector<std::string> labels;
  for (const auto& editor : model.form().custom_fields) labels.push_back(editor.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"second", "third", "first"}));
}

// A tag is trimmed before it is compared, so " Work " blocks a later "Work" but not "work". A
// blank tag is refused, and removal respects case too.
TEST(ItemEditModel, TagsAreAddedOnceCaseSensitively) {
  auto model = ItemEditModel::for_new(ItemKind::Login, now);
  EXPECT_TRUE(model.add_tag(" Work "));
  EXPECT_FALSE(model.add_tag("Work"));
  EXPECT_TRUE(model.add_tag("work"));
  EXPECT_FALSE(model.add_tag("   "));
  model.remove_tag("Work");
  EXPECT_EQ(model.form().tags, std::vector<std::string>{"work"});
}

// The comparison uses the form as it stands, not what would be saved: a trailing space in the
// title counts, and so does a new empty field, though both would vanish on collecting.
TEST(ItemEditModel, DirtyOnEachKindOfChange) {
  struct Row {
    const char* name;
    void (*change)(ItemEditModel&);
  };
  const Row rows[] = {
      {"title", [](ItemEditModel& m) { m.form().title += " "; }},
      {"password", [](ItemEditModel& m) { m.form().password = base::SecretString("new"); }},
      {"website", [](ItemEditModel& m) { m.form().website = "https://x.example"; }},
      {"tag", [](ItemEditModel& m) { m.add_tag("new"); }},
      {"field value", [](ItemEditModel& m) { m.form().custom_fields[0].value = std::string_view("z"); }},
      {"field added", [](ItemEditModel& m) { m.add_custom_field(); }},
      {"field moved",
       [](ItemEditModel& m) {
         // The two stored fields are equal, so moving alone would leave the same labels and
         // values. Changing the moved one to "c" makes the list differ from the stored "a", "a".
         m.move_custom_field(1, 0);
         m.form().custom_fields[0].value = std::string_view("c");
       }},
  };
  for (const auto& row : rows) {
    // A fresh model for each row, so that one change cannot hide that the next goes unnoticed.
    auto model = fetched_model(fetched_login());
    row.change(model);
    EXPECT_TRUE(model.dirty()) << row.name;
  }
}

// A reminder set elsewhere can arrive with a later fetch; it must not make an untouched form ask
// about unsaved changes.
TEST(ItemEditModel, ReminderOnlyChangeIsNotDirty) {
  auto model = fetched_model(fetched_login());
  auto stored = model.original();
  stored.reminder_due_at = now;
  model.apply_fetched(stored);
  EXPECT_FALSE(model.dirty());
}

// A blank title ends validation before the TOTP check is asked. Each run also drops the errors of
// the run before, so the title error is gone once the title is filled, and the messages follow the
// table passed in.
TEST(ItemEditModel, ValidateTitleFirstThenTotp) {
  auto model = ItemEditModel::for_new(ItemKind::Login, now);
  model.form().title = "   ";
  model.form().totp = base::SecretString("bad");
  bool totp_asked = false;
  // The assignment records the call and also answers true, so a check made too early shows in
  // totp_asked.
  EXPECT_FALSE(model.validate([&](std::string_view) { return totp_asked = true; }, en));
  EXPECT_FALSE(totp_asked);
  EXPECT_EQ(model.errors().title, "Title cannot be empty");
  model.form().title = "T";
  EXPECT_FALSE(model.validate(no_totp, zh));
  EXPECT_FALSE(model.errors().title);
  EXPECT_EQ(model.errors().totp, "无法识别这个密钥 — 请检查后重新粘贴，或直接扫描二维码");
  EXPECT_TRUE(model.validate(any_totp, en));
  EXPECT_FALSE(model.errors().any());
}

// Ports run from 1 to 65535, with outer spaces allowed. Points must fit a signed 64-bit integer:
// 9223372036854775807 is the largest one, and one more is refused. An empty port is accepted
// because the field is optional.
TEST(ItemEditModel, ValidateRefusesBadPortsAndPoints) {
  struct Row {
    ItemKind kind;
    const char* key;
    const char* text;
    const char* error;  // null: accepted
  };
  const Row rows[] = {
      {ItemKind::Database, "port", "5432", nullptr},
      {ItemKind::Database, "port", " 1 ", nullptr},
      {ItemKind::Database, "port", "", nullptr},
      {ItemKind::Database, "port", "0", "Enter a number from 1 to 65535"},
      {ItemKind::Database, "port", "65536", "Enter a number from 1 to 65535"},
      {ItemKind::Database, "port", "-1", "Enter a number from 1 to 65535"},
      {ItemKind::Database, "port", "80a", "Enter a number from 1 to 65535"},
      {ItemKind::EmailAccount, "imap_port", "993", nullptr},
      {ItemKind::EmailAccount, "smtp_port", "99999", "Enter a number from 1 to 65535"},
      {ItemKind::RewardProgram, "points", "9223372036854775807", nullptr},
      {ItemKind::RewardProgram, "points", "9223372036854775808", "Enter a whole number"},
      {ItemKind::RewardProgram, "points", "1.5", "Enter a whole number"},
  };
  for (const auto& row : rows) {
    auto model = ItemEditModel::for_new(row.kind, now);
    model.form().title = "T";
    auto& extras = model.form().extras;
    // for_new must already have made a slot for each key of the kind. The check after the search
    // keeps the test from writing through the end iterator.
    const auto slot = std::ranges::find(extras, std::string_view(row.key), [](const auto& e) { return e.first; });
    ASSERT_NE(slot, extras.end()) << row.key;
    slot->second = std::string_view(row.text);
    EXPECT_EQ(model.validate(any_totp, en), row.error == nullptr) << row.key << " " << row.text;
    const auto* error = model.errors().extra(row.key);
    // An accepted row has no error pointer and no expected text; both become an empty string, so
    // one comparison serves both outcomes.
    EXPECT_EQ(error ? *error : std::string(), row.error ? row.error : "") << row.key << " " << row.text;
  }
}

// The kind decides, not the text: notes that got into the form are dropped when the item is built.
TEST(ItemEditModel, IdentityHasNoNotes) {
  auto model = ItemEditModel::for_new(ItemKind::Identity, now);
  EXPECT_FALSE(model.shows_notes());
  model.form().title = "Me";
  model.form().notes = "lost";
  EXPECT_FALSE(model.item_for_create("d", now).notes);
}

// Each change of kind converts a draft of the current form, so the unsaved title travels along.
// The base for the update stays the stored Login with its version, not the Password in between,
// since only the Login was ever stored.
TEST(ItemEditModel, TwoKindChangesMergeAgainstTheStoredItem) {
  const auto stored = fetched_login();
  auto model = fetched_model(stored);
  model.form().title = "Typed";
  auto first = vault_ui::vault::convert_item_kind(model.draft_from_form(), ItemKind::Password, en);
  model.apply_conversion(first.item);
  auto second = vault_ui::vault::convert_item_kind(model.draft_from_form(), ItemKind::Server, en);
  model.apply_conversion(second.item);
  EXPECT_EQ(model.kind(), ItemKind::Server);
  EXPECT_EQ(model.update_base().kind, ItemKind::Login);
  EXPECT_EQ(model.update_base().version, stored.version);
  EXPECT_EQ(model.form().title, "Typed");
  EXPECT_TRUE(model.dirty());
}

// A new item has nothing stored to merge against, so no earlier state is kept.
TEST(ItemEditModel, NewItemKindChangeKeepsNoPreConversion) {
  auto model = ItemEditModel::for_new(ItemKind::Login, now);
  model.apply_conversion(vault_ui::vault::convert_item_kind(model.draft_from_form(), ItemKind::Wifi, en).item);
  EXPECT_FALSE(model.pre_conversion());
  EXPECT_EQ(model.kind(), ItemKind::Wifi);
}

// begin_save answers false while a save is running, and end_save opens the way for the next one.
TEST(ItemEditModel, SecondSaveWhileOneRunsIsIgnored) {
  auto model = ItemEditModel::for_new(ItemKind::Login, now);
  EXPECT_TRUE(model.begin_save());
  EXPECT_FALSE(model.begin_save());
  model.end_save();
  EXPECT_TRUE(model.begin_save());
}

// A new item is named by its kind, a titled one by its quoted title, and a stored one without a
// title by a general phrase. The quotation marks follow the language.
TEST(ItemEditModel, ExitSubjects) {
  auto fresh = ItemEditModel::for_new(ItemKind::Login, now);
  EXPECT_EQ(vault_ui::vault::exit_subject(fresh, en), "the new Login");
  const auto titled = fetched_model(fetched_login());
  EXPECT_EQ(vault_ui::vault::exit_subject(titled, en), "\"GitHub\"");
  EXPECT_EQ(vault_ui::vault::exit_subject(titled, zh), "「GitHub」");
  auto untitled_item = fetched_login();
  untitled_item.title.clear();
  const auto untitled = fetched_model(untitled_item);
  EXPECT_EQ(vault_ui::vault::exit_subject(untitled, en), "this item");
  EXPECT_EQ(vault_ui::vault::exit_subject(untitled, zh), "此条目");
}

// The question names the item by its stored title, "GitHub", although the form already says
// "Edited".
TEST(ItemEditModel, ExitQuestionNamesTheStoredTitle) {
  auto model = fetched_model(fetched_login());
  model.form().title = "Edited";
  const auto question = vault_ui::vault::exit_question(model, en);
  EXPECT_EQ(question.title, "Save your changes?");
  EXPECT_EQ(question.message, "If you don't save, changes to \"GitHub\" will be lost.");
  EXPECT_EQ(vault_ui::vault::exit_question(model, zh).message, "如果不保存，「GitHub」 的更改将丢失。");
}

// 36 * 36 + 35 is 1331, whose base 36 digits are 1, 0 and 35, written "10z". Zero must still give
// one digit.
TEST(ItemEditModel, DraftIdIsBase36Micros) {
  EXPECT_EQ(vault_ui::vault::generate_draft_id(0), "draft-0");
  EXPECT_EQ(vault_ui::vault::generate_draft_id(36 * 36 + 35), "draft-10z");
}

}  // namespace item_edit_model_test

namespace item_edit_form_rules_test {

using app_core::l10n::AppLocalizations;
using app_core::models::ItemKind;
namespace vault = vault_ui::vault;

// A kind without a user name, such as Wifi, gives no prompt at all instead of an empty one.
TEST(ItemEditFormRules, PromptsAndMainCellsByKind) {
  const auto& en = AppLocalizations::en();
  const auto& zh = AppLocalizations::zh();
  EXPECT_EQ(vault::title_placeholder(en, ItemKind::Login), "e.g. Google / GitHub");
  EXPECT_EQ(vault::title_placeholder(zh, ItemKind::Project), "如：kelvo / 订单系统");
  EXPECT_EQ(vault::username_placeholder(zh, ItemKind::Login), "用户名 / 邮箱 / 手机号");
  EXPECT_EQ(vault::username_placeholder(en, ItemKind::Server), "root / admin");
  EXPECT_FALSE(vault::username_placeholder(en, ItemKind::Wifi));
  EXPECT_TRUE(vault::item_shows_website_and_totp(ItemKind::Login));
  EXPECT_FALSE(vault::item_shows_website_and_totp(ItemKind::Database));
  EXPECT_TRUE(vault::notes_come_first(ItemKind::SecureNote));
  EXPECT_FALSE(vault::notes_come_first(ItemKind::Login));
}

}  // namespace item_edit_form_rules_test
