#include "app_core/services/crash_report_service.hpp"

#include <QCryptographicHash>
#include <QSysInfo>

#include <cstdlib>

#include "app_core/services/json_document.hpp"
#include "app_core/text/ui_regex.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"

namespace app_core::services {

namespace crash_reports {

constexpr std::size_t queue_limit = 20;
constexpr std::size_t fingerprint_lines = 5;
constexpr std::size_t stack_lines = 40;
constexpr std::array<std::string_view, 7> report_keys = {"fingerprint", "error_type", "message",    "stack",
                                                         "platform",    "os_version", "app_version"};

const text::UiRegex& pattern(int which) {
  static const std::array<text::UiRegex, 5> patterns = {
      *text::UiRegex::compile(R"([\w.+\-]+@[\w\-]+\.[\w.\-]+)"),
      *text::UiRegex::compile(R"(\?[^\s)]*)"),
      *text::UiRegex::compile(R"(\d{8,})"),
      *text::UiRegex::compile("[\r\n\t]+"),
      *text::UiRegex::compile(R"(file:///[^\s)]*)"),
  };
  return patterns[static_cast<std::size_t>(which)];
}

std::string replace_home(std::string_view text, std::string_view home) {
  std::string out(text);
  if (home.size() < 2) return out;  // "" or "/" would scrub every path
// GCC 12 false positive: it assumes an impossible string length inside std::string::replace.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  for (std::size_t at = out.find(home); at != std::string::npos; at = out.find(home, at + 1))
    out.replace(at, home.size(), "~");
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  return out;
}

std::string sha1_hex(std::string_view text) {
  return QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                  QCryptographicHash::Sha1)
      .toHex()
      .toStdString();
}

std::string* field(CrashReport& report, std::size_t index) {
  std::array<std::string*, 7> fields = {&report.fingerprint, &report.error_type, &report.message,    &report.stack,
                                        &report.platform,    &report.os_version, &report.app_version};
  return fields[index];
}

JsonNode to_node(CrashReport report) {
  JsonEntries entries;
  for (std::size_t i = 0; i < report_keys.size(); ++i) set_entry(entries, report_keys[i], json_text(*field(report, i)));
  return JsonNode{std::move(entries)};
}

CrashReport from_node(const JsonEntries& entries, std::vector<bool>* present = nullptr) {
  CrashReport report;
  for (std::size_t i = 0; i < report_keys.size(); ++i) {
    const JsonNode* value = find_entry(entries, report_keys[i]);
    const bool has = value != nullptr && value->text() != nullptr;
    if (has) *field(report, i) = std::string(value->text()->view());
    if (present) present->push_back(has);
  }
  return report;
}

// The queue's objects as they are stored (keys a report lacks sent as null).
std::vector<JsonEntries> stored_objects(const std::optional<std::string>& text) {
  std::vector<JsonEntries> out;
  if (!text || text->empty()) return out;
  auto parsed = parse_json_document(*text);
  if (!parsed || !parsed->is_list()) return out;
  for (const auto& element : *parsed->list())
    if (const auto* object = element.object()) out.push_back(*object);
  return out;
}

std::string upload_body(const std::vector<JsonEntries>& queue) {
  JsonList reports;
  for (const auto& stored : queue) {
    JsonEntries entries;
    for (std::string_view key : report_keys) {
      const JsonNode* value = find_entry(stored, key);
      set_entry(entries, key, value ? *value : JsonNode{});
    }
    reports.push_back(JsonNode{std::move(entries)});
  }
  JsonEntries body;
  set_entry(body, "reports", JsonNode{std::move(reports)});
  return std::string(write_json_document(JsonNode{std::move(body)}, false).view());
}

}  // namespace crash_reports

CrashReportOptions default_crash_report_options(std::string api_base) {
  CrashReportOptions options;
  options.api_base = std::move(api_base);
  if (const char* home = std::getenv("HOME")) options.home = home;
  options.os_version = QSysInfo::prettyProductName().toStdString();
  return options;
}

CrashReportService::CrashReportService(std::shared_ptr<PreferencesService> preferences,
                                       std::shared_ptr<net::HttpsClient> http, time::TimerScheduler& timers,
                                       CrashReportOptions options)
    : preferences_(std::move(preferences)),
      http_(std::move(http)),
      timers_(timers),
      options_(std::move(options)),
      flush_timer_(timers) {}

CrashReportService::~CrashReportService() { *alive_ = false; }

std::string CrashReportService::clip(std::string_view text, std::size_t characters) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < characters; ++count) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return std::string(text.substr(0, at));
}

std::string CrashReportService::scrub(std::string_view text) const {
  using crash_reports::pattern;
  std::string out = crash_reports::replace_home(text, options_.home);
  out = pattern(0).replace_all(out, "<email>");
  out = pattern(1).replace_all(out, "?<redacted>");
  out = pattern(2).replace_all(out, "<digits>");
  out = pattern(3).replace_all(out, " ");
  return std::string(base::trim_white_space(out));
}

std::vector<std::string> CrashReportService::frames(std::optional<std::string_view> stack) const {
  std::vector<std::string> lines;
  if (!stack) return lines;
  std::size_t start = 0;
  while (start <= stack->size() && lines.size() < crash_reports::stack_lines) {
    std::size_t end = stack->find('\n', start);
    if (end == std::string_view::npos) end = stack->size();
    std::string_view line = stack->substr(start, end - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (!line.empty())
      lines.push_back(
          crash_reports::replace_home(crash_reports::pattern(4).replace_all(line, "<file>"), options_.home));
    start = end + 1;
  }
  return lines;
}

CrashReport CrashReportService::build(std::string_view error_type, std::string_view message,
                                      std::optional<std::string_view> stack) const {
  const auto lines = frames(stack);
  const std::string scrubbed = scrub(message);
  std::string basis(error_type);
  // Without stack lines the scrubbed message tells errors apart.
  if (lines.empty()) basis += "|" + scrubbed;
  for (std::size_t i = 0; i < lines.size() && i < crash_reports::fingerprint_lines; ++i) basis += "|" + lines[i];
  std::string joined;
  for (const auto& line : lines) joined += (joined.empty() ? "" : "\n") + line;
  return CrashReport{crash_reports::sha1_hex(basis), clip(error_type, 128), clip(scrubbed, 600), joined, "linux",
                     clip(options_.os_version, 64),  clip(app_version_, 32)};
}

std::vector<CrashReport> CrashReportService::read_queue() const {
  std::vector<CrashReport> queue;
  for (const auto& object : crash_reports::stored_objects(preferences_->crash_queue()))
    queue.push_back(crash_reports::from_node(object));
  return queue;
}

void CrashReportService::store_queue(const std::vector<JsonEntries>& queue) {
  JsonList list;
  for (const auto& report : queue) list.push_back(JsonNode{report});
  (void)preferences_->set_crash_queue(std::string(write_json_document(JsonNode{std::move(list)}, false).view()));
}

void CrashReportService::record(std::string_view error_type, std::string_view message,
                                std::optional<std::string_view> stack) {
  try {
    // Only with the user's consent: an unset choice records nothing either.
    // A build without the maker's service has nowhere to send a report, so
    // it keeps none.
    if (!can_send() || preferences_->crash_reports_choice() != true) return;
    CrashReport report = build(error_type, message, stack);
    // Queued objects are kept as stored, keys a report lacks included.
    auto queue = crash_reports::stored_objects(preferences_->crash_queue());
    for (const auto& queued : queue) {
      const JsonNode* fingerprint = find_entry(queued, "fingerprint");
      if (fingerprint && fingerprint->text() && fingerprint->text()->view() == report.fingerprint) return;
    }
    queue.push_back(*crash_reports::to_node(std::move(report)).object());
    while (queue.size() > crash_reports::queue_limit) queue.erase(queue.begin());
    store_queue(queue);
    flush_timer_.start_once(options_.debounce, [this] { (void)flush(); });
  } catch (...) {
    // Reporting an error never raises another.
  }
}

struct CrashReportService::Upload {
  async::Promise<void, ServiceError> done;
  bool finished = false;
  time::Timer limit;
  explicit Upload(time::TimerScheduler& timers) : limit(timers) {}
};

Task<void> CrashReportService::flush() {
  if (!can_send() || sending_ || preferences_->crash_reports_choice() != true) return Task<void>::ready({});
  const auto queue = crash_reports::stored_objects(preferences_->crash_queue());
  if (queue.empty()) return Task<void>::ready({});
  sending_ = true;
  auto upload = std::make_shared<Upload>(timers_);
  auto finish = [this, upload, alive = alive_](std::optional<long> status) {
    if (upload->finished) return;
    upload->finished = true;
    upload->limit.cancel();
    if (*alive) {
      if (status && ((*status >= 200 && *status <= 299) || *status == 422 || *status == 426))
        (void)preferences_->set_crash_queue("");
      sending_ = false;
    }
    upload->done.complete({});
  };
  upload->limit.start_once(options_.response_limit, [finish] { finish(std::nullopt); });
  net::HttpRequest request;
  request.method = "POST";
  request.url = options_.api_base + "/client-errors";
  request.headers.emplace_back("Content-Type", base::SecretString("application/json"));
  request.body = crash_reports::upload_body(queue);
  http_->send(std::move(request)).then(nullptr, [finish](net::HttpTask::Result result) {
    if (!result) return finish(std::nullopt);
    base::log_line("[Orbalen] crash reports sent: " + std::to_string(result->status) + " " + result->body);
    finish(result->status);
  });
  return upload->done.future();
}

}  // namespace app_core::services
