#include "safecore/tests/pipe_visibility_support.hpp"

#include "safecore/ai_open_request/access_entries.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <fmt/format.h>

#include "base/tests/temp_dir.hpp"
#include "crypto_core/item.hpp"
#include "safecore/native_socket/handle_request.hpp"
#include "safecore/socket_requests/origin.hpp"

extern char** environ;

namespace safecore::test {

namespace {

namespace native = safecore::native_socket;

namespace socket_requests = safecore::socket_requests;
using vault_core::ItemPayload;

// Forks a child in a session of its own (on a new pseudo-terminal, or on
// none) that sends each line it reads as one frame over a new connection
// and writes back the reply frame's text.
constexpr std::string_view session_client_script = R"PY(
import json, os, pty, socket, struct, sys

path, mode = sys.argv[1], sys.argv[2]
requests, replies = os.dup(0), os.dup(1)

def exact(conn, size):
    data = b''
    while len(data) < size:
        part = conn.recv(size - len(data))
        if not part:
            raise EOFError()
        data += part
    return data

def serve():
    out = os.fdopen(replies, 'w')
    for line in os.fdopen(requests, 'r'):
        payload = line.strip().encode()
        conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        conn.connect(path)
        conn.sendall(struct.pack('<I', len(payload)) + payload)
        while True:
            size = struct.unpack('<I', exact(conn, 4))[0]
            frame = exact(conn, size).decode()
            if json.loads(frame).get('type') != 'event':
                break
        conn.close()
        out.write(frame + '\n')
        out.flush()

if mode == 'tty':
    pid, master = pty.fork()
    if pid == 0:
        serve()
        os._exit(0)
    os.close(requests)
    os.close(replies)
    try:
        while os.read(master, 1024):
            pass
    except OSError:
        pass
    os.waitpid(pid, 0)
else:
    pid = os.fork()
    if pid == 0:
        os.setsid()
        serve()
        os._exit(0)
    os.close(requests)
    os.close(replies)
    os.waitpid(pid, 0)
)PY";

std::int64_t reply_time_step = 1000;

}  // namespace

// ---- ConfirmAnswerer

ConfirmAnswerer::ConfirmAnswerer(cli_confirm::ConfirmRegistry& registry) : registry_(registry) {
  thread_ = std::thread([this] {
    while (!stop_.load()) {
      if (auto pending = registry_.poll()) {
        std::lock_guard hold(mutex_);
        asked_.push_back(pending->detail);
        registry_.resolve(pending->id, approved_, remember_);
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
}

ConfirmAnswerer::~ConfirmAnswerer() {
  stop_.store(true);
  thread_.join();
}

void ConfirmAnswerer::answer_with(bool approved, bool remember) {
  std::lock_guard hold(mutex_);
  approved_ = approved;
  remember_ = remember;
}

std::vector<std::string> ConfirmAnswerer::asked() {
  std::lock_guard hold(mutex_);
  return asked_;
}

void ConfirmAnswerer::forget_asked() {
  std::lock_guard hold(mutex_);
  asked_.clear();
}

// ---- SessionClient

SessionClient::SessionClient(const std::filesystem::path& socket, bool with_terminal) {
  // Written once per process, into a folder that goes when the process ends.
  static const base::testing::TempDir folder{"orbalen-session-client"};
  static const std::filesystem::path script = [] {
    auto path = folder / "client.py";
    write_text(path, session_client_script);
    return path;
  }();
  int in[2], out[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const std::string script_text = script.string(), socket_text = socket.string();
  const std::string mode = with_terminal ? "tty" : "none";
  char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script_text.c_str()),
                  const_cast<char*>(socket_text.c_str()), const_cast<char*>(mode.c_str()), nullptr};
  EXPECT_EQ(::posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  input_ = in[1];
  output_ = ::fdopen(out[0], "r");
}

SessionClient::~SessionClient() {
  if (input_ >= 0) ::close(input_);
  int status = 0;
  if (pid_ > 0) ::waitpid(pid_, &status, 0);
  if (output_ != nullptr) std::fclose(output_);
}

std::string SessionClient::request(const std::string& frame_json) {
  const std::string line = frame_json + "\n";
  EXPECT_EQ(::write(input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  std::string reply;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, output_) != nullptr) {
    reply += buffer;
    if (!reply.empty() && reply.back() == '\n') break;
  }
  if (!reply.empty() && reply.back() == '\n') reply.pop_back();
  return reply;
}

// ---- Payloads

ItemPayload login_item(std::string title, std::string username, std::string password, std::vector<std::string> urls,
                       std::string notes) {
  vault_core::LoginBody login;
  login.username = vault_core::Text(username);
  login.password = vault_core::Text(password);
  for (const auto& url : urls) login.urls.push_back(vault_core::LoginUrl{vault_core::Text(url)});
  if (!notes.empty()) login.notes = vault_core::Text(notes);
  ItemPayload payload;
  payload.title = vault_core::Text(title);
  payload.body = std::move(login);
  return payload;
}

ItemPayload note_item(std::string title, std::string content) {
  ItemPayload payload;
  payload.title = vault_core::Text(title);
  payload.body = vault_core::SecureNoteBody{vault_core::Text(content)};
  return payload;
}

ItemPayload open_to_ai(ItemPayload payload, bool use_only) {
  payload.ai_readable = true;
  payload.ai_use_only = use_only;
  return payload;
}

std::vector<std::string> titles_of(const nlohmann::json& reply) {
  std::vector<std::string> out;
  if (!reply.contains("data")) return out;
  for (const auto& item : reply["data"]["items"]) out.push_back(item["title"].get<std::string>());
  return out;
}

// ---- VisibilityVaults

void VisibilityVaults::SetUp() {
  open_vault("default");
  open_vault("v_team");
  seed();
  answerer.emplace(confirmations);
  inbox.emplace(state, [this](std::string_view request, std::optional<std::string_view> peer,
                              socket_requests::InProcessContext context) {
    return dispatch_stored(request, peer, std::move(context));
  });
  native::ClientServices client = client_services(inbox->vouch());
  client.is_cli_program = [this](const platform::ProcessIdentity& peer) {
    return native::runs_program(cli_program)(peer);
  };
  client.fill_memory = &fill_memory;
  const auto record_opened = [this](std::string_view url) -> std::expected<void, std::string> {
    std::lock_guard hold(fills_mutex);
    if (open_failure) return std::unexpected(*open_failure);
    opened_urls.emplace_back(url);
    return {};
  };
  client.open_url = record_opened;
  client.queue_fill = [this](std::string_view item, std::string_view target) {
    std::lock_guard hold(fills_mutex);
    queued_fills.emplace_back(item, target);
    return socket_requests::normalize_origin(target);
  };
  operations.emplace(std::move(client), native::BrowserServices{popup_, nullptr});
  native::DispatchServices services{
      .operations = *operations,
      .inbox = *inbox,
      .relay = relay,
      .gate = state.gate(),
      .is_unlocked = [this] { return state.is_unlocked(); },
      .fills = fills_,
      .active_tab = active_tab_,
      .popup = popup_,
      .open_url = record_opened,
      .clock = clock,
      .admit_browser = [](const std::optional<platform::ProcessIdentity>& peer, const native::BrowserClaim& claim,
                          native::BrowserNeed need) { return native::browser_caller_gate().admit(peer, claim, need); },
  };
  dispatcher_ = native::make_dispatcher(std::move(services));
  auto started = native::start_server(socket_state_, dispatcher_);
  ASSERT_TRUE(started) << started.error().message;
  server_.emplace(std::move(*started));
  token_ = read_text(server_->endpoint().token);
}

void VisibilityVaults::TearDown() {
  client_.reset();
  server_.reset();
  inbox.reset();
  answerer.reset();
}

std::string VisibilityVaults::put(ItemPayload payload, const std::string& vault_id) {
  auto& h = handle(vault_id);
  auto record = h.manager.edits().create_item(h.keys, std::move(payload));
  if (!record) throw std::runtime_error("create_item failed");
  const std::string id = record->id.to_string();
  next_time_ += reply_time_step;
  set_updated_at(id, next_time_, vault_id);
  return id;
}

std::string VisibilityVaults::put_as_stored(ItemPayload payload, const std::string& vault_id) {
  // As another device's sync would leave it: written straight to the vault
  // folder, so references stay references (creating would inline them).
  auto& h = handle(vault_id);
  vault_core::ItemRecord record;
  record.id = base::generate_uuid_v7().value();
  record.vault_id = base::Uuid{h.keys.vault_id};
  next_time_ += reply_time_step;
  record.created_at = record.updated_at = next_time_;
  const base::SecretString text = payload.serialize();
  record.encrypted_blob = crypto_core::seal_item(text.as_bytes(), record.id.bytes, h.keys).value();
  if (!h.manager.write_item_signed(h.keys, record)) throw std::runtime_error("write_item_signed failed");
  auto manifest = h.manager.load_manifest(h.keys);
  if (!manifest) throw std::runtime_error("manifest unreadable");
  manifest->items.push_back(vault_core::ItemMetadata::from_record(record, payload));
  if (!h.manager.write_manifest(h.keys, *manifest)) throw std::runtime_error("write_manifest failed");
  return record.id.to_string();
}

void VisibilityVaults::archive(const std::string& title, const std::string& vault_id) {
  auto& h = handle(vault_id);
  const std::string& id = ids.at(title);
  ASSERT_TRUE(h.manager.edits().set_archived(h.keys, base::parse_uuid(id).value(), true, version(id, vault_id)));
}

void VisibilityVaults::trash(const std::string& title, const std::string& vault_id) {
  auto& h = handle(vault_id);
  ASSERT_TRUE(h.manager.edits().trash_item(h.keys, base::parse_uuid(ids.at(title)).value()));
}

std::string VisibilityVaults::framed(const std::string& request) const { return with_token(token_, request); }

nlohmann::json VisibilityVaults::ask(const std::string& request) {
  if (!client_) client_.emplace(socket_path());
  auto reply = client_->request(framed(request));
  return nlohmann::json::parse(reply.value_or("{}"));
}

nlohmann::json VisibilityVaults::ask_as_ai(std::string request, const std::string& lang) {
  request.insert(1, fmt::format(R"("id":"mcp","client":"agent","lang":"{}",)", lang));
  return ask(request);
}

nlohmann::json VisibilityVaults::ask_in_process(const std::string& request, const std::string& lang,
                                                socket_requests::InProcessContext context) {
  std::string body = request;
  body.insert(1, fmt::format(R"("id":"x","lang":"{}",)", lang));
  auto reply = native::dispatch_in_process(body, std::string_view("agent"), std::move(context), dispatcher_);
  return nlohmann::json::parse(reply.view());
}

base::SecretString VisibilityVaults::dispatch_stored(std::string_view request, std::optional<std::string_view> peer,
                                                     socket_requests::InProcessContext context) {
  return native::dispatch_in_process(request, peer, std::move(context), dispatcher_);
}

void VisibilityVaults::log_expired_requests(const std::vector<ai_open_request::AiRequestRecord>& expired) {
  ai_open_request::log_expired(state, expired);
}

void VisibilityVaults::grant_this_unlock(const std::string& title, bool show_secret, const std::string& client) {
  temp_grants.add(socket_requests::TempGrant{client, base::parse_uuid(ids.at(title)).value(), t0, !show_secret});
}

void VisibilityVaults::seed() {
  auto github = open_to_ai(login_item("GitHub", "octo", "gh-password-1", {"https://github.com/login"}));
  github.tags.push_back(vault_core::Text("work"));
  ids["GitHub"] = put(std::move(github));
  auto work = open_to_ai(login_item("GitHub work notes", "octo-work", "gh-work-2"));
  ids["GitHub work notes"] = put(std::move(work));
  auto tagged = open_to_ai(login_item("Git hosting", "git", "git-pass-3"));
  tagged.tags.push_back(vault_core::Text("work"));
  ids["Git hosting"] = put(std::move(tagged));
  ids["Bank"] = put(open_to_ai(login_item("Bank", "alice", "s3cret pass!", {"https://bank.example/?p=s3cret%20pass%21"},
                                          "remember: s3cret pass! and pin"),
                               true));
  ids["Diary"] = put(note_item("Diary", "dear diary zebra"));
  ids["Recipe"] = put(open_to_ai(note_item("Recipe", "the launch code is zebra"), true));
  ids["Zebra facts"] = put(open_to_ai(note_item("Zebra facts", "stripes")));
  ids["Old mail"] = put(open_to_ai(login_item("Old mail", "old", "old-pass-4")));
  archive("Old mail");
  ids["Gone"] = put(open_to_ai(login_item("Gone", "gone", "gone-pass-5")));
  trash("Gone");

  ItemPayload db;
  db.title = vault_core::Text("DB creds");
  db.body = vault_core::ApiTokenBody{.token = vault_core::Text("db-token-6")};
  ids["DB creds"] = put(std::move(db));
  ItemPayload stripe;
  stripe.title = vault_core::Text("Stripe key");
  stripe.body = vault_core::ApiTokenBody{.token = vault_core::Text("sk-live-7")};
  ids["Stripe key"] = put(std::move(stripe));
  ItemPayload staging;
  staging.title = vault_core::Text("Staging key");
  staging.body = vault_core::ApiTokenBody{.token = vault_core::Text("sk-test-8")};
  ids["Staging key"] = put(std::move(staging));

  vault_core::ProjectBody shop;
  vault_core::ProjectEnvironment production;
  production.stage = vault_core::Text("Production");
  production.links.push_back(
      vault_core::ProjectLink{base::parse_uuid(ids["DB creds"]).value(), vault_core::Text("db")});
  shop.environments.push_back(production);
  vault_core::ProjectEnvironment live;
  live.stage = vault_core::Text("Live");
  shop.environments.push_back(live);
  vault_core::ProjectVariable key;
  key.key = vault_core::Text("STRIPE_KEY");
  key.values.push_back(vault_core::VariableValue{
      vault_core::Text("PRODUCTION"),
      vault_core::RefSource{base::parse_uuid(ids["Stripe key"]).value(), vault_core::Text("token")}});
  key.values.push_back(vault_core::VariableValue{
      vault_core::Text("staging"),
      vault_core::RefSource{base::parse_uuid(ids["Staging key"]).value(), vault_core::Text("token")}});
  shop.variables.push_back(key);
  ItemPayload project;
  project.title = vault_core::Text("Shop");
  project.body = std::move(shop);
  ids["Shop"] = put_as_stored(open_to_ai(std::move(project)));
  ItemPayload secret_project;
  secret_project.title = vault_core::Text("Shop");
  secret_project.body = vault_core::ProjectBody{};
  ids["Hidden shop"] = put(std::move(secret_project));

  ItemPayload deploy;
  deploy.title = vault_core::Text("Deploy key");
  deploy.body = vault_core::SshKeyBody{.private_key = vault_core::Text("-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n"),
                                       .passphrase = vault_core::Text("key-phrase")};
  ids["Deploy key"] = put(std::move(deploy));
  ItemPayload blank;
  blank.title = vault_core::Text("Blank key");
  blank.body = vault_core::SshKeyBody{.private_key = vault_core::Text("  \n")};
  ids["Blank key"] = put(std::move(blank));

  ids["Team wiki"] = put(open_to_ai(login_item("Team wiki", "team", "wiki-pass-9")), "v_team");
  ids["Granted"] = put(login_item("Granted", "grantee", "granted-pass-10"), "v_team");
  ids["Mail"] = put(open_to_ai(login_item("Mail", "me", "mail-pass-11")), "v_team");
  ids["Mail (work)"] = put(open_to_ai(login_item("Mail (work)", "me-work", "mail-pass-12")), "v_team");
}

}  // namespace safecore::test
