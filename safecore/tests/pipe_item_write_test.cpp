// Item writes over the real socket: terminal writes wait for the desktop
// user (approved, refused, timed out, overtaken by a change), AI writes
// follow the access rules of what is open to them, creates reuse an item
// holding the same credential and warn about near duplicates, and the AI
// edits that could redirect a fill or touch hidden values are put to the user.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "safecore/tests/pipe_visibility_support.hpp"

namespace pipe_item_write_test {

using nlohmann::json;

// Builds the write requests as JSON and sends them as a terminal or as an AI client. Vaults, items
// and the simulated desktop user come from VisibilityVaults: `ids` maps a title to its item id,
// and `answerer` answers confirmations and keeps their texts.
class ItemWritePipe : public safecore::test::VisibilityVaults {
 protected:
  // Takes the request by value to set "lang". That fixes the language of the reply only: the
  // confirmation texts expected for the same requests are Chinese.
  json terminal(json request) {
    request["lang"] = "en";
    return ask(request.dump());
  }
  // The second argument is the reply language here, unlike in DispatchFixture, where ask_as_ai
  // takes the client's name.
  json ai(const json& request, const std::string& lang = "en") { return ask_as_ai(request.dump(), lang); }
  std::vector<std::string> tags_of(const std::string& id, const std::string& vault = "default") {
    std::vector<std::string> out;
    for (const auto& tag : stored_payload(id, vault).tags) out.emplace_back(tag.view());
    return out;
  }
  static json create(const std::string& title, json more = json::object()) {
    json request{{"type", "cli_create"}, {"title", title}};
    request.update(more);
    return request;
  }
  // The body travels as a string holding JSON text, not as a nested object.
  static json body_create(const std::string& title, const json& body) {
    return create(title, {{"body_json", body.dump()}});
  }
  // A project body linking `linked` in Production and referring to `referred`'s password.
  json project_body(const std::string& linked, const std::optional<std::string>& referred = std::nullopt) {
    // Links and references hold item ids, so both names have to be titles in `ids`; at() throws
    // for others. "protected" is sent as true, which lets a test see what an AI's create makes of
    // it.
    json body{{"type", "project"},
              {"environments", json::array({{{"stage", "Production"},
                                             {"links", json::array({{{"item_id", ids.at(linked)}, {"label", "db"}}})},
                                             {"protected", true}}})}};
    // The variable holds a reference to the password field, not the password. Whether the value
    // behind it may be copied is where an AI client and a terminal differ.
    if (referred)
      body["variables"] = json::array(
          {{{"key", "PASS"},
            {"values",
             json::array({{{"value", {{"kind", "ref"}, {"item_id", ids.at(*referred)}, {"field", "password"}}}}})}}});
    return body;
  }
  std::string new_id_of(const json& reply) { return reply["data"]["id"].get<std::string>(); }
};

TEST_F(ItemWritePipe, ATerminalCreateIsAskedForAndStoresWhatWasSent) {
  // Sent untidy: the title loses its outer spaces, and the tags " b", "a", "" and "b" become a and
  // b, trimmed, without the empty one, without the duplicate and in sorted order.
  const json reply = terminal(create(
      "  New site ", {{"username", "u1"}, {"password", "p1"}, {"url", "new.example"}, {"tags", {" b", "a", "", "b"}}}));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  EXPECT_EQ(reply["data"]["title"], "New site");
  EXPECT_FALSE(reply["data"].contains("warning"));
  // Each detail is a label, a tab and a value on its own line. The password that was sent doesn't
  // appear, not even as dots.
  EXPECT_EQ(answerer->asked().at(0), "新建条目「New site」\n用户名\tu1\n网址\tnew.example");
  const auto stored = stored_payload(new_id_of(reply));
  // An item made from a terminal starts closed to AI; one that an AI creates starts readable, as
  // the AI project test checks.
  EXPECT_FALSE(stored.ai_readable);
  EXPECT_EQ(tags_of(new_id_of(reply)), (std::vector<std::string>{"a", "b"}));
  const auto* login = stored.body.get_if<vault_core::LoginBody>();
  ASSERT_NE(login, nullptr);
  ASSERT_EQ(login->urls.size(), 1u);
  EXPECT_EQ(login->urls[0].match_mode, vault_core::UrlMatchMode::BaseDomain);
  EXPECT_FALSE(login->notes);

  // With a body_json the loose fields don't count: the username is neither refused nor shown in
  // the confirmation.
  const json note =
      terminal(create("Plain", {{"body_json", R"({"type":"secure_note","content":"x"})"}, {"username", "ignored"}}));
  ASSERT_TRUE(note["ok"]) << note.dump();
  EXPECT_EQ(answerer->asked().at(1), "新建条目「Plain」");
}

TEST_F(ItemWritePipe, BadCreatesAreRefusedBeforeTheUserIsAsked) {
  // Both title and body are bad; the title's error wins, so it is checked before the body is
  // parsed.
  EXPECT_EQ(terminal(create("   ", {{"body_json", "{oops"}}))["error"], "The title can't be empty");
  // What to change, chosen by the kind of the fault; never the reader's own message or position.
  const struct {
    const char* body;
    std::string error;
  } bodies[] = {
      {R"({"content":"x"})", R"(Couldn't parse body: Item JSON needs a "type" field, e.g. {"type":"secure_note",...})"},
      {R"({"type":"secure_note"})", "Couldn't parse body: a secure_note body needs content"},
      {R"({"type":"database","port":5432})", "Couldn't parse body: a database body needs host"},
      {R"({"type":"project","environments":[{"base_url":"https://x.example"}]})",
       "Couldn't parse body: a project body lacks a required field inside one of its lists"},
      {R"({"type":"server","host":"h","port":"22"})",
       "Couldn't parse body: Use the right field types: port / imap_port / smtp_port / expiry_month / expiry_year are "
       "numbers; hidden / secret / protected are booleans"},
      {R"({"type":"secure_note","content":"x"} and more)",
       R"(Couldn't parse body: it must be one JSON object, e.g. {"type":"secure_note","content":"…"})"},
  };
  // Each fault gets a hint on how to repair it: a missing "type", a missing field by name, a fault
  // inside a list, a port sent as the string "22", and text after the closing brace.
  for (const auto& bad : bodies)
    EXPECT_EQ(terminal(create("X", {{"body_json", bad.body}}))["error"], bad.error) << bad.body;
  EXPECT_TRUE(answerer->asked().empty());
}

// The vault a write goes to was locked while another stays open: the reply
// is the locked code the clients wait on, never the error's English words.
TEST_F(ItemWritePipe, AWriteToALockedVaultIsAnsweredLocked) {
  lock_vault("default");
  const json reply = terminal(create("Into the locked vault", {{"username", "u"}, {"password", "p"}}));
  ASSERT_FALSE(reply["ok"]) << reply.dump();
  EXPECT_EQ(reply["error"], "vault_locked");
}

TEST_F(ItemWritePipe, ARefusalAndATimeOutWriteNothing) {
  answerer->answer_with(false);
  EXPECT_EQ(terminal(create("Refused"))["error"], "The user declined this in Orbalen");
  // Without the answerer the next confirmation stays open until the clock runs past its deadline.
  answerer.reset();
  // Waits for the confirmation to be pending before moving the clock. Moved earlier, the deadline
  // would be counted from the new time and the request would wait on.
  std::thread late([this] {
    while (confirmations.pending_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    clock.advance(std::chrono::seconds(121));
  });
  const json timed_out = terminal(create("Too late"));
  late.join();
  EXPECT_EQ(timed_out["error"], std::string("The confirmation timed out (nobody approved this in Orbalen in time)"))
      << "the request's language, not the process's";
  const json listed = terminal({{"type", "cli_search"}, {"query", "Refused"}});
  EXPECT_TRUE(safecore::test::titles_of(listed).empty());
  EXPECT_TRUE(safecore::test::titles_of(terminal({{"type", "cli_search"}, {"query", "Too late"}})).empty());
}

TEST_F(ItemWritePipe, AnUpdateOvertakenWhileTheUserDecidesFailsAndWritesNothing) {
  answerer.reset();
  // Plays a user who approves too late: it changes the item while the update is waiting and only
  // then says yes. In the other order the update could be written first and nothing would be
  // stale.
  std::thread user([this] {
    for (;;) {
      if (auto pending = confirmations.poll()) {
        auto& h = handle();
        const auto id = base::parse_uuid(ids.at("GitHub")).value();
        // A change to the favorite mark is enough. The update edits the password, so the conflict
        // is found by the item's version and not by comparing the edited field.
        ASSERT_TRUE(h.manager.edits().set_favorite(h.keys, id, true, version(ids.at("GitHub"))));
        confirmations.resolve(pending->id, true, false);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const json reply =
      terminal({{"type", "cli_update"}, {"selector", "GitHub"}, {"field", "password"}, {"value", "new"}});
  user.join();
  EXPECT_EQ(reply["error"], "internal error: The item changed while waiting for confirmation; try again");
  EXPECT_EQ(stored_payload(ids.at("GitHub")).body.get_if<vault_core::LoginBody>()->password->view(), "gh-password-1");
}

TEST_F(ItemWritePipe, FieldEditsAskWithTheFieldAndNeverShowAPassword) {
  const json changed =
      terminal({{"type", "cli_update"}, {"selector", ids.at("GitHub")}, {"field", "password"}, {"value", "fresh"}});
  ASSERT_TRUE(changed["ok"]) << changed.dump();
  // Six dots for the five letters of "fresh", and six again for the longer one-time-code secret
  // below, so the mask doesn't give away the length.
  EXPECT_EQ(answerer->asked().at(0), "修改「GitHub」的密码\n改成\t●●●●●●");
  // An empty value clears the field. The confirmation says so in words instead of showing a blank,
  // and the stored login ends up with no URL entry rather than an empty one.
  ASSERT_TRUE(
      terminal({{"type", "cli_update"}, {"selector", ids.at("GitHub")}, {"field", "url"}, {"value", ""}})["ok"]);
  EXPECT_EQ(answerer->asked().at(1), "修改「GitHub」的网址\n改成\t清空");
  // The one-time-code secret is a secret too: dots, never the secret.
  ASSERT_TRUE(terminal({{"type", "cli_update"},
                        {"selector", ids.at("GitHub")},
                        {"field", "totp"},
                        {"value", "JBSWY3DPEHPK3PXP"}})["ok"]);
  EXPECT_EQ(answerer->asked().at(2), "修改「GitHub」的验证码\n改成\t●●●●●●");
  EXPECT_EQ(stored_payload(ids.at("GitHub")).body.get_if<vault_core::LoginBody>()->totp->view(), "JBSWY3DPEHPK3PXP");
  EXPECT_TRUE(stored_payload(ids.at("GitHub")).body.get_if<vault_core::LoginBody>()->urls.empty());
  // Field names are matched exactly: "title" works and "Title" is unknown.
  EXPECT_EQ(
      terminal({{"type", "cli_update"}, {"selector", ids.at("GitHub")}, {"field", "Title"}, {"value", "x"}})["error"],
      "internal error: Unknown field Title (use title/username/password/url/notes/totp)");
  EXPECT_EQ(terminal({{"type", "cli_update"}, {"selector", "Diary"}, {"field", "password"}, {"value", "x"}})["error"],
            "internal error: Only the title/username/password/url/notes/totp of login items can be edited this way");
  ASSERT_TRUE(
      terminal({{"type", "cli_update"}, {"selector", "Diary"}, {"field", "title"}, {"value", " Journal "}})["ok"]);
  EXPECT_EQ(stored_payload(ids.at("Diary")).title.view(), "Journal");
}

TEST_F(ItemWritePipe, ATerminalDeleteAsksAndMovesToTheTrash) {
  const json reply = terminal({{"type", "cli_delete"}, {"selector", "Diary"}});
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  EXPECT_EQ(answerer->asked().at(0), "删除「Diary」\n移到\t回收站,可以恢复");
  EXPECT_TRUE(safecore::test::titles_of(terminal({{"type", "cli_search"}, {"query", "Diary"}})).empty());
}

TEST_F(ItemWritePipe, AnAiClientEditsWhatIsOpenButDeletesOnlyWhatIsOpenForGood) {
  // The grant lasts for this unlock and reaches the in-process client, which is why these requests
  // go through ask_in_process and not ai().
  grant_this_unlock("Granted", true);
  const json edit = ask_in_process(
      json{{"type", "cli_update"}, {"selector", ids.at("Granted")}, {"field", "username"}, {"value", "g2"}}.dump());
  ASSERT_TRUE(edit["ok"]) << edit.dump();
  const json removed = ask_in_process(json{{"type", "cli_delete"}, {"selector", ids.at("Granted")}}.dump());
  EXPECT_EQ(removed["error"],
            "internal error: this_unlock: The user opened this item to you only for this unlock session. You can use "
            "and edit it, but not delete it. To delete it, ask the user to delete it in Orbalen or open it to AI "
            "permanently");
  const json chinese = ask_in_process(json{{"type", "cli_delete"}, {"selector", ids.at("Granted")}}.dump(), "zh");
  EXPECT_EQ(chinese["error"],
            "internal error: this_unlock: 这条是用户本次解锁期间临时开放给你的,能用、能改,不能删。要删请用户在 Orbalen "
            "里自己删,或把它长期开放给 AI");
  // An item that isn't open to the client is answered as if it didn't exist, so the reply doesn't
  // reveal that there is one.
  EXPECT_EQ(ai(json{{"type", "cli_delete"}, {"selector", ids.at("Diary")}})["error"].get<std::string>().substr(0, 10),
            "not_found:");
  ASSERT_TRUE(ai(json{{"type", "cli_delete"}, {"selector", "Zebra facts"}})["ok"]);
  EXPECT_TRUE(answerer->asked().empty()) << "an AI edit or delete asked the desktop user";
}

TEST_F(ItemWritePipe, AnAiProjectBodyMayNotWidenAccessOrCopyHiddenValues) {
  // Diary is open to the in-process client for this unlock only. ai() doesn't share that, so the
  // last refused body below gets not_found for the same item.
  grant_this_unlock("Diary", true);
  const json this_unlock = ask_in_process(body_create("P1", project_body("Diary")).dump());
  EXPECT_EQ(this_unlock["error"],
            "internal error: this_unlock: The user opened this item to you only for this unlock session, so it can't "
            "be linked to a project (that would make the access permanent). For lasting use, ask the user to open it "
            "to AI in Orbalen, or link it themselves");
  const json chinese = ask_in_process(body_create("P1", project_body("Diary")).dump(), "zh");
  EXPECT_EQ(
      chinese["error"],
      "internal error: this_unlock: 这条是用户本次解锁期间临时开放给你的,不能挂进项目(挂进去就成了长期开放)。要长期"
      "用,请用户在 Orbalen 里把它开放给 AI,或由用户自己挂");
  // Access through one project doesn't extend to linking the item elsewhere, since the new link
  // would be a second way in that the user didn't open.
  const json via_project = ai(body_create("P2", project_body("DB creds")));
  EXPECT_EQ(via_project["error"],
            "internal error: via_project: This item is open to you through another project and can't be linked to "
            "this one (that would open another way in on the user's behalf). If needed, ask the user to link it in "
            "Orbalen");
  // The link to GitHub is allowed; the refusal is for the variable that refers to Bank. Bank is
  // usable but hidden, and copying its password into a project would make it readable.
  const json use_only = ai(body_create("P3", project_body("GitHub", "Bank")), "zh");
  EXPECT_EQ(
      use_only["error"],
      "internal error: use_only: 这条在 Orbalen 里设为「可用不可见」,不能把它的值写进项目变量(写进去就成了明文)。要"
      "用它跑命令:`orbalen run <条目> --env-var <变量名> -- <命令>`;确实要放进项目请用户在 Orbalen 里操作");
  const json hidden = ai(body_create("P4", project_body("GitHub", "Diary")));
  EXPECT_TRUE(hidden["error"].get<std::string>().starts_with("internal error: not_found: No such item")) << hidden;
  const json allowed = ai(body_create("P5", project_body("GitHub", "GitHub")));
  ASSERT_TRUE(allowed["ok"]) << allowed.dump();
  const auto stored = stored_payload(new_id_of(allowed));
  EXPECT_TRUE(stored.ai_readable);
  // The body asked for a protected environment, but an AI's create stores it unprotected.
  EXPECT_FALSE(stored.body.get_if<vault_core::ProjectBody>()->environments[0].is_protected);
}

TEST_F(ItemWritePipe, ATerminalProjectBodyNamesWhatItsReferencesCopy) {
  ASSERT_TRUE(terminal(body_create("Copies", project_body("GitHub", "Bank")))["ok"]);
  const std::string asked = answerer->asked().at(0);
  // A terminal may copy from an item that is hidden from AI, because the user decides; the
  // confirmation names the item and the field so that they can.
  EXPECT_EQ(asked, "新建条目「Copies」\n复制取值\tBank · password");
  EXPECT_EQ(asked.find("s3cret"), std::string::npos);
}

TEST_F(ItemWritePipe, AnAiCreateOfAStoredCredentialReusesTheItemAndAddsTheMissingTags) {
  // "OCTO" and the padded password still match the stored login: the username is compared without
  // case and the password without outer spaces. The new title is dropped and the reply carries the
  // existing item's id and title.
  const json reply =
      ai(create("GitHub again", {{"username", "OCTO"}, {"password", " gh-password-1 "}, {"tags", {"work", "new"}}}));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  EXPECT_EQ(reply["data"], json({{"id", ids.at("GitHub")},
                                 {"title", "GitHub"},
                                 {"warning",
                                  "The vault already has the same credential \"GitHub\", so nothing new was "
                                  "created; added tags new / work"},
                                 {"action", "linked_existing"}}));
  // Stored in the order sent, while the warning lists the same tags sorted.
  EXPECT_EQ(tags_of(ids.at("GitHub")), (std::vector<std::string>{"work", "new"}));
  const json bare = ai(create("GitHub again", {{"username", "octo"}, {"password", "gh-password-1"}}), "zh");
  EXPECT_EQ(bare["data"]["warning"], "库里已有同一份凭据「GitHub」,没有新建");
}

// Reuse must not be decided by a secret the AI can't see. Answering linked_existing for Bank would
// tell it that its guess was right, so it gets a new item of its own.
TEST_F(ItemWritePipe, AnAiCreateCannotConfirmAPasswordHiddenFromIt) {
  // "Bank" holds alice / "s3cret pass!" and is "Use, hidden" for AI.
  const json reply = ai(create("Guess", {{"username", "alice"}, {"password", "s3cret pass!"}}));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  EXPECT_FALSE(reply["data"].contains("action"));
  EXPECT_NE(reply["data"]["id"], ids.at("Bank"));
}

TEST_F(ItemWritePipe, AnAiCreateBesideTheSameSecretOnAnotherHostGetsTheNotice) {
  ids["Main DB"] = put(safecore::test::open_to_ai([] {
    vault_core::ItemPayload payload;
    payload.title = vault_core::Text("Main DB");
    payload.body = vault_core::ServerBody{.host = vault_core::Text("db1.example"),
                                          .username = vault_core::Text("root"),
                                          .password = vault_core::Text("pw-1")};
    return payload;
  }()));
  // Same username and password as Main DB on another host: not the same credential, so nothing is
  // reused and the item is created, with a warning that names the likely twin.
  const json body{{"type", "server"}, {"host", "db2.example"}, {"username", "root"}, {"password", "pw-1"}};
  const json reply = ai(body_create("Replica", body));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  EXPECT_EQ(reply["data"]["warning"],
            "The vault already has items with the same secret that differ only in host or key_id: \"Main DB\" (host "
            "db1.example). If it's the same account or token (migrated, address changed, or key_id left out), edit "
            "that item (vault_edit) and link it to the projects that need it with project_link_item. Tell the user "
            "about the item you just created, and delete it only after they confirm (delete only with the user's "
            "explicit consent). If it really is an account on another machine, leave it.");
  // A third host now matches two earlier items, Replica and Main DB, and both are named with their
  // hosts.
  json third = body;
  third["host"] = "db3.example";
  const json chinese = ai(body_create("Replica 2", third), "zh");
  EXPECT_TRUE(chinese["data"]["warning"].get<std::string>().starts_with(
      "库里已有密钥相同、只差主机或 key_id 的条目 「Replica」(host db2.example)、「Main DB」(host db1.example)。"))
      << chinese.dump();
}

TEST_F(ItemWritePipe, AnAiEditThatRedirectsALoginOrTouchesHiddenValuesIsPutToTheUser) {
  // GitHub is open to the AI, yet a new address decides where the password is filled in, so this
  // edit needs the user. The address is shown in clear for them to judge, next to the client's
  // name.
  const json moved = ai(json{
      {"type", "cli_update"}, {"selector", ids.at("GitHub")}, {"field", "url"}, {"value", "https://evil.example"}});
  ASSERT_TRUE(moved["ok"]) << moved.dump();
  EXPECT_EQ(answerer->asked().at(0),
            "修改「GitHub」的网址\nAI\tagent\n改成\thttps://evil.example\n网址改为\thttps://evil.example");
  // Notes don't redirect anything; this edit is asked about because Bank's values are hidden from
  // the AI.
  const json hidden =
      ai(json{{"type", "cli_update"}, {"selector", ids.at("Bank")}, {"field", "notes"}, {"value", "n"}});
  ASSERT_TRUE(hidden["ok"]) << hidden.dump();
  EXPECT_EQ(answerer->asked().size(), 2u);
  answerer->answer_with(false);
  EXPECT_EQ(ai(json{{"type", "cli_update"}, {"selector", ids.at("Bank")}, {"field", "notes"}, {"value", "m"}})["error"],
            "The user declined this in Orbalen");
  // A later fill of the redirected login says so.
  answerer->answer_with(true);
  // The approved address change is remembered for this unlock, so the next fill shows the user a
  // note that an AI altered the login's address.
  ASSERT_TRUE(ai(json{{"type", "ai_fill_login"}, {"selector", ids.at("GitHub")}})["ok"]);
  EXPECT_NE(answerer->asked().back().find("注意\tAI 在本次解锁期间改过这条登录的网址"), std::string::npos);
}

}  // namespace pipe_item_write_test
