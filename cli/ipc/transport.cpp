#include "cli/ipc/transport.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "base/json/source.hpp"
#include "cli/ipc/identity.hpp"
#include "cli/l10n/texts.hpp"
#include "platform/dumpable.hpp"
#include "platform/ipc_endpoint.hpp"

namespace cli::ipc {

namespace endpoint = platform::ipc_endpoint;
namespace sock = platform::unix_socket;

namespace {

using Texts = l10n::CliLocalizations;

const Texts& texts(const ClientContext& context) { return l10n::texts(context.lang()); }

// The system's own text of a failed write, without our operation's name.
std::string os_text(const sock::SocketError& error) {
  return error.os_error != 0 ? std::string(std::strerror(error.os_error)) : error.describe();
}

void set_read_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

std::string read_error_text(const sock::SocketError& error) {
  if (error.os_error == EAGAIN || error.os_error == EWOULDBLOCK) return "timed out waiting for the reply";
  return error.describe();
}

// Reads one frame's payload; the error is the inner text or, for a too
// long frame, the whole message.
std::expected<base::SecretString, std::string> read_frame(int fd, const Texts& t) {
  std::array<std::uint8_t, 4> header{};
  auto got = sock::read_exact(fd, header);
  if (!got) return std::unexpected(t.reply_unreadable(read_error_text(got.error())));
  if (*got == sock::ReadEnd::end_of_file)
    return std::unexpected(t.reply_unreadable("the connection closed before the reply"));
  const std::uint32_t length = static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
                               static_cast<std::uint32_t>(header[2]) << 16 |
                               static_cast<std::uint32_t>(header[3]) << 24;
  if (length > max_reply_bytes) return std::unexpected(t.reply_too_large(static_cast<std::int64_t>(length)));
  base::SecretString payload;
  payload.resize(length);
  auto body = sock::read_exact(fd, std::span(reinterpret_cast<std::uint8_t*>(payload.data()), payload.size()));
  if (!body) return std::unexpected(t.reply_unreadable(read_error_text(body.error())));
  if (*body == sock::ReadEnd::end_of_file)
    return std::unexpected(t.reply_unreadable("the connection closed inside the reply"));
  return payload;
}

EnvelopeIn envelope_for(const ClientContext& context, const CliRequest& request, std::string_view source,
                        const std::optional<std::string>& caller) {
  EnvelopeIn envelope;
  envelope.id = source;
  envelope.lang = lang_code(context.lang());
  envelope.request = &request;
  if (source == source_mcp) {
    if (caller) envelope.client = *caller;
    envelope.project = working_folder_name();
  } else {
    envelope.term = terminal_label();
  }
  return envelope;
}

}  // namespace

std::string endpoint_label() {
  auto paths = endpoint::current_endpoint();
  return paths ? paths->socket.string() : std::string();
}

std::expected<sock::UniqueFd, std::string> connect_app() {
  auto paths = endpoint::current_endpoint();
  if (!paths) return std::unexpected(paths.error().display());
  // Before anything is sent, and before the token is read: a folder that
  // someone else could have put there is not ours to trust.
  if (auto checked = endpoint::check_private_folder(paths->folder); !checked)
    return std::unexpected(checked.error().display());
  auto fd = sock::connect_to(paths->socket);
  if (!fd) return std::unexpected(fd.error().describe());
  auto peer = sock::peer_credentials(fd->get());
  if (!peer) return std::unexpected(peer.error().describe());
  if (auto owner = endpoint::check_server_owner(peer->uid, ::geteuid()); !owner) return std::unexpected(owner.error());
  return std::move(*fd);
}

bool is_event_frame(std::string_view frame) {
  // Only the top-level members are looked at; the others are skipped, which
  // costs far less than building the tree of a 4 MiB reply. The frame must
  // still be valid JSON as a whole.
  base::json::TextSource source(frame, base::json::ReadOptions{.minus_zero_is_float = true});
  auto kind = source.peek();
  if (!kind || *kind != base::json::ValueKind::object || !source.begin_object()) return false;
  bool event = false;
  base::SecretString key;
  for (;;) {
    auto more = source.next_key(key);
    if (!more) return false;
    if (!*more) break;
    auto value_kind = source.peek();
    if (!value_kind) return false;
    if (key.view() == "type" && *value_kind == base::json::ValueKind::string) {
      base::SecretString type;
      if (!source.read_string(type)) return false;
      event = type.view() == "event";  // the last of repeated keys counts
    } else {
      if (key.view() == "type") event = false;
      if (!source.skip()) return false;
    }
  }
  return source.finish().has_value() && event;
}

// The requests whose answer depends on the desktop program recognising this
// program, which it does by the executable it reads at admission.
bool judged_by_program(const CliRequest& request) {
  if (const auto* get = std::get_if<CliGet>(&request)) return get->for_run;
  if (const auto* reference = std::get_if<CliResolveRef>(&request)) return reference->for_run;
  if (const auto* references = std::get_if<CliResolveRefs>(&request)) return references->for_run;
  if (const auto* project = std::get_if<ProjectGet>(&request)) return project->for_run;
  return false;
}

namespace {

// The connection of the exchange now running, which another thread may
// interrupt; -1 between exchanges.
struct RunningExchange {
  std::mutex mutex;
  int fd = -1;
  bool interrupted = false;
};

RunningExchange& running_exchange() {
  static RunningExchange running;
  return running;
}

}  // namespace

void interrupt_exchange() {
  RunningExchange& running = running_exchange();
  std::lock_guard hold(running.mutex);
  running.interrupted = true;
  if (running.fd >= 0) ::shutdown(running.fd, SHUT_RDWR);
}

void allow_exchanges() {
  RunningExchange& running = running_exchange();
  std::lock_guard hold(running.mutex);
  running.interrupted = false;
}

namespace {

Failure broken(std::string text) { return Failure{FailureKind::exchange, std::move(text)}; }

std::expected<base::SecretString, Failure> read_reply_frame(int fd, const Texts& t) {
  auto frame = read_frame(fd, t);
  if (!frame) return std::unexpected(broken(std::move(frame.error())));
  return std::move(*frame);
}

// Makes the connection the running one for its exchange; false when the
// exchange was interrupted before it began.
class ExchangeWatch {
 public:
  explicit ExchangeWatch(int fd) {
    RunningExchange& running = running_exchange();
    std::lock_guard hold(running.mutex);
    if (running.interrupted) return;
    running.fd = fd;
    watching_ = true;
  }
  ~ExchangeWatch() {
    if (!watching_) return;
    RunningExchange& running = running_exchange();
    std::lock_guard hold(running.mutex);
    running.fd = -1;
  }
  ExchangeWatch(const ExchangeWatch&) = delete;
  ExchangeWatch& operator=(const ExchangeWatch&) = delete;
  bool watching() const noexcept { return watching_; }

 private:
  bool watching_ = false;
};

std::expected<base::SecretString, Failure> exchange_frames(const ClientContext& context, std::string_view endpoint,
                                                           const CliRequest& request, std::string_view source) {
  const Texts& t = texts(context);
  // Readable only until this connection's first frame: the server has read
  // our executable by then.
  std::optional<platform::DumpableWhileAdmitted> admission;
  if (judged_by_program(request)) admission.emplace();
  auto fd = connect_app();
  if (!fd) return std::unexpected(Failure{FailureKind::no_connection, t.connect_failed(endpoint, fd.error())});
  const ExchangeWatch watch(fd->get());  // ends before the connection closes
  if (!watch.watching()) return std::unexpected(broken(std::string(t.request_not_taken())));
  std::optional<base::SecretString> token;
  if (auto path = endpoint::token_path()) {
    if (auto checked = endpoint::check_private_file(*path); !checked) {
      // Orbalen is running: what is wrong is the file, and the user can mend it.
      if (checked.error().kind == endpoint::EndpointError::Kind::insecure_file)
        return std::unexpected(Failure{FailureKind::no_connection, t.token_file_not_private(path->string())});
      return std::unexpected(
          Failure{FailureKind::no_connection, t.connect_failed(endpoint, checked.error().display())});
    }
    token = endpoint::read_token(*path);
  }
  const std::optional<std::string> caller = context.caller_name();  // the envelope borrows it
  EnvelopeIn envelope = envelope_for(context, request, source, caller);
  envelope.token = std::move(token);
  const base::SecretString body = encode_request(envelope);
  // The server ends a connection whose request is above its limit.
  if (body.size() > max_request_bytes) return std::unexpected(broken(std::string(t.request_too_large())));
  const auto length = static_cast<std::uint32_t>(body.size());
  const std::array<std::uint8_t, 4> header = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                              static_cast<std::uint8_t>(length >> 16),
                                              static_cast<std::uint8_t>(length >> 24)};
  const std::array<std::span<const std::uint8_t>, 2> parts = {
      std::span<const std::uint8_t>(header),
      std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size())};
  if (auto written = sock::write_all(fd->get(), parts); !written) {
    // The server may have answered before it closed: its reply says why.
    const int error = written.error().os_error;
    if (error != EPIPE && error != ECONNRESET) return std::unexpected(broken(os_text(written.error())));
    set_read_timeout(fd->get(), std::chrono::milliseconds(1000));
    auto frame = read_reply_frame(fd->get(), t);
    if (frame && !is_event_frame(frame->view())) return frame;
    return std::unexpected(broken(std::string(t.request_not_taken())));
  }
  const auto& timeouts = context.read_timeouts();
  set_read_timeout(fd->get(), std::holds_alternative<GetStatus>(request) ? timeouts.status : timeouts.other);
  for (;;) {
    auto frame = read_reply_frame(fd->get(), t);
    if (admission) admission->admitted();
    if (!frame) return frame;
    if (!is_event_frame(frame->view())) return frame;
  }
}

}  // namespace

std::expected<base::SecretString, std::string> exchange(const ClientContext& context, std::string_view endpoint,
                                                        const CliRequest& request, std::string_view source) {
  return as_text(exchange_frames(context, endpoint, request, source));
}

namespace {

template <class R>
std::expected<R, Failure> send_one(const ClientContext& context, std::string_view endpoint, const CliRequest& request,
                                   std::string_view source) {
  auto payload = exchange_frames(context, endpoint, request, source);
  if (!payload) return std::unexpected(std::move(payload.error()));
  const Texts& t = texts(context);
  auto envelope = decode_reply<R>(payload->view());
  if (!envelope) return std::unexpected(broken(t.reply_not_understood(envelope.error().to_string())));
  if (envelope->ok) {
    if (!envelope->data) return std::unexpected(broken(std::string(t.reply_empty())));
    return std::move(*envelope->data);
  }
  if (!envelope->error) return std::unexpected(broken(std::string(t.reply_unknown_error())));
  return std::unexpected(Failure{FailureKind::core, std::move(*envelope->error)});
}

// The listing request asking for the page from `offset` (left out for the
// first page); a later page names the first one's stamp, so the core cuts it
// from the same listing.
CliRequest page_request(const CliRequest& request, std::uint32_t offset, const std::optional<std::string>& stamp) {
  CliRequest paged = request;
  std::visit(
      [&](auto& op) {
        if constexpr (requires { op.limit; }) {
          if (offset > 0) {
            op.offset = offset;
            op.stamp = stamp;
          }
          op.limit = listing_page_items;
        }
      },
      paged);
  return paged;
}

enum class PagedRead { whole, changed };

// Every page of one state of the listing, appended to `whole`; `changed`
// when a later page was cut from another state than the first.
std::expected<PagedRead, Failure> read_pages(const ClientContext& context, std::string_view endpoint,
                                             const CliRequest& request, std::string_view source, CliListReply& whole) {
  std::uint32_t offset = 0;
  std::optional<std::string> stamp;
  for (;;) {
    auto page = send_one<CliListPage>(context, endpoint, page_request(request, offset, stamp), source);
    if (!page) return std::unexpected(std::move(page.error()));
    if (offset == 0)
      stamp = page->stamp;
    else if (page->stamp != stamp)
      return PagedRead::changed;
    whole.items.insert(whole.items.end(), std::make_move_iterator(page->items.begin()),
                       std::make_move_iterator(page->items.end()));
    // A page that ends nowhere further on is the last one a reader can use.
    if (!page->next || *page->next <= offset) return PagedRead::whole;
    offset = *page->next;
  }
}

std::expected<CliListReply, Failure> send_listing(const ClientContext& context, std::string_view endpoint,
                                                  const CliRequest& request, std::string_view source) {
  for (int attempt = 0; attempt < listing_reads; ++attempt) {
    CliListReply whole;
    auto read = read_pages(context, endpoint, request, source, whole);
    if (!read) return std::unexpected(std::move(read.error()));
    if (*read == PagedRead::whole) {
      whole.count = static_cast<std::uint32_t>(whole.items.size());
      return whole;
    }
  }
  return std::unexpected(broken(std::string(texts(context).listing_kept_changing())));
}

}  // namespace

template <class R>
std::expected<R, Failure> request_reply(const ClientContext& context, std::string_view endpoint,
                                        const CliRequest& request, std::string_view source) {
  if constexpr (std::is_same_v<R, CliListReply>) {
    if (std::holds_alternative<CliList>(request) || std::holds_alternative<CliSearch>(request))
      return send_listing(context, endpoint, request, source);
  }
  return send_one<R>(context, endpoint, request, source);
}

template <class R>
std::expected<R, std::string> send_request(const ClientContext& context, std::string_view endpoint,
                                           const CliRequest& request, std::string_view source) {
  return as_text(request_reply<R>(context, endpoint, request, source));
}

#define ORBALEN_CLI_DEFINE_SEND(R)                                                                                  \
  template std::expected<R, std::string> send_request<R>(const ClientContext&, std::string_view, const CliRequest&, \
                                                         std::string_view);                                         \
  template std::expected<R, Failure> request_reply<R>(const ClientContext&, std::string_view, const CliRequest&,    \
                                                      std::string_view);
ORBALEN_CLI_REPLY_RECORDS(ORBALEN_CLI_DEFINE_SEND)
#undef ORBALEN_CLI_DEFINE_SEND

}  // namespace cli::ipc
