// Checks against outside tools and real failures: babel's medium dates,
// the HTTPS client against a loopback server nobody trusts and a closed
// port, a missing file, and the desktop launcher with a stub xdg-open
// first on PATH, and the recommend poster's QR code read back by zbarimg.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <QUrl>

#include "app_core/net/https_client.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "base/atomic_file.hpp"
#include "design_system/testing/screenshot.hpp"
#include "platform/net/https_client.hpp"
#include "vault_ui/auth/emergency_kit_html.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/poster_painter.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/utils/reminder_rule.hpp"
#include "vault_ui/vault/panes/pane_rules.hpp"
#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace vault_ui_external_test {

using app_core::l10n::AppLocalizations;

// The process id in the name keeps parallel runs apart: "vault_ui_tls" in process 4242 becomes
// vault_ui_tls_4242. Removing the folder first clears what an earlier process with the same id
// left behind; a second call with the same name in one process wipes the first folder too.
std::filesystem::path fresh_dir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs the command through the shell and splits its standard output into lines. The exit status is
// dropped and a pipe that won't open gives an empty list, so callers judge success by the lines or
// files they expect. Error output is not captured unless the command redirects it.
std::vector<std::string> run_lines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return lines;
  // A line longer than 511 characters arrives in several pieces. They are joined in current first
  // and split afterwards, so the buffer size never cuts a line in two.
  std::array<char, 512> buffer{};
  std::string current;
  while (std::fgets(buffer.data(), buffer.size(), pipe)) current += buffer.data();
  ::pclose(pipe);
  std::size_t start = 0;
  // "a\nb\n" gives two lines, not three: after the last newline start equals the size and the loop
  // ends. A blank line in the middle is kept as an empty string, so positions still match the
  // questions asked.
  while (start < current.size()) {
    const auto end = current.find('\n', start);
    lines.push_back(current.substr(start, end - start));
    // Text without a final newline ends here. Going on would add one to npos, which wraps to 0,
    // and the loop would start again from the first line.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The reminder labels' date forms against babel's CLDR data: the date with
// its weekday, the wide weekday, and in English the month names and the
// short weekday (Chinese uses its own month and short weekday forms).
TEST(DatesAgainstBabel, ReminderSkeletonFormsInEnglishAndChinese) {
  namespace cal = app_core::models::local_calendar;
  // Chosen for their edges: a one-digit day, the leap day of a century year, the last day of a
  // year, the day signed 32-bit Unix time runs out, and a two-digit month.
  const std::vector<cal::Date> dates = {{2025, 1, 5}, {2000, 2, 29}, {1999, 12, 31}, {2038, 1, 19}, {2024, 10, 1}};
  for (const auto* table : {&AppLocalizations::en(), &AppLocalizations::zh()}) {
    const bool english = table->language() == app_core::l10n::Language::En;
    std::vector<std::string> ours;
    // One Python process answers for one language: each question becomes one more argument, and
    // its answer is taken from the output line at the same position. The -B switch stops Python
    // from writing bytecode files.
    std::string command = std::string(ORBALEN_SYSTEM_PYTHON3) + " -B " + ORBALEN_BABEL_SKELETONS + " " +
                          std::string(table->locale_name());
    // Adds the question and our own answer in one call, so command and ours can't drift out of
    // step. A call with "yMMMd" and 5 January 2025 appends " yMMMd:2025-1-5", without leading
    // zeros.
    auto ask = [&](const char* skeleton, cal::Date date, std::string mine) {
      command += fmt::format(" {}:{}-{}-{}", skeleton, date.year, date.month, date.day);
      ours.push_back(std::move(mine));
    };
    for (const auto date : dates) {
      // These pairs must stay first and in this order. The last loop of the test finds them by
      // position: dates[1] has its date at expected[2] and its short weekday at expected[3].
      ask("yMMMd", date, vault_ui::utils::format_date_skeleton(*table, date, "yMMMd"));
      ask("E", date, vault_ui::utils::format_date_skeleton(*table, date, "E"));
    }
    // 1 January 2024 was a Monday, so day n of that month is also weekday n, from 1 for Monday to
    // 7 for Sunday. One number serves as both the date babel gets and the index our function gets.
    for (int weekday = 1; weekday <= 7; ++weekday) {
      ask("EEEE", {2024, 1, weekday}, vault_ui::utils::weekday_name(*table, weekday));
      if (english) ask("E", {2024, 1, weekday}, vault_ui::utils::weekday_short(*table, weekday));
    }
    // English asks 48 questions: 10 for the dates, 14 for the weekdays and 24 for the months.
    // Chinese asks 17, the 10 for the dates and 7 wide weekdays.
    if (english)
      for (int month = 1; month <= 12; ++month) {
        ask("MMMM", {2024, month, 1}, vault_ui::utils::month_name(*table, month));
        ask("MMM", {2024, month, 1}, vault_ui::utils::format_date_skeleton(*table, {2024, month, 1}, "MMM"));
      }
    const auto expected = run_lines(command);
    // Must be fatal, because the loops below index expected by position. It also catches a script
    // that failed to start, which would leave the list empty.
    ASSERT_EQ(expected.size(), ours.size()) << command;
    for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], expected[i]) << i << " " << command;
    // The date with its weekday is the two forms joined by a blank.
    for (std::size_t i = 0; i < dates.size(); ++i)
      EXPECT_EQ(vault_ui::utils::format_date_with_weekday(*table, dates[i]),
                expected[2 * i] + " " + expected[2 * i + 1]);
  }
}

// A deleted vault's date: the "MMMd" skeleton in the UI language.
TEST(DatesAgainstBabel, DeletedVaultMonthAndDayInEnglishAndChinese) {
  // 9 May is here because the short and the full English month name are the same word, next to
  // months where they differ.
  const std::vector<QDate> dates = {{2025, 1, 5}, {2000, 2, 29}, {1999, 12, 31}, {2024, 10, 1}, {2024, 5, 9}};
  for (const auto* table : {&AppLocalizations::en(), &AppLocalizations::zh()}) {
    std::string command = std::string(ORBALEN_SYSTEM_PYTHON3) + " -B " + ORBALEN_BABEL_SKELETONS + " " +
                          std::string(table->locale_name());
    std::vector<std::string> ours;
    for (const auto& date : dates) {
      command += fmt::format(" MMMd:{}-{}-{}", date.year(), date.month(), date.day());
      // One minute before midnight, so a conversion to a time zone further ahead would show the
      // next day and fail the comparison.
      const app_core::services::DeletedVaultEntry entry{"d", "Old", QDateTime(date, QTime(23, 59)), 2};
      ours.push_back(vault_ui::vault::panes::deleted_vault_date(*table, entry));
    }
    const auto expected = run_lines(command);
    ASSERT_EQ(expected.size(), ours.size()) << command;
    for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], expected[i]) << i << " " << command;
  }
}

TEST(DatesAgainstBabel, MediumDatesAndTimesInEnglishAndChinese) {
  // Read as milliseconds since 1970 in UTC, these are the epoch itself, 14:03 on 5 January 2025,
  // the first moment of 29 February 2000, and the last seconds of 29 February 2024 and of 2099.
  // Three of the five touch midnight, where a time zone slip changes the date.
  const std::vector<std::int64_t> instants = {0, 1736085780000, 951782400000, 1709251199000, 4102444799000};
  const std::vector<app_core::models::local_calendar::Date> dates = {
      {2025, 1, 5}, {2000, 2, 29}, {1999, 12, 31}, {2038, 1, 19}, {2024, 10, 1}};
  for (const auto* table : {&AppLocalizations::en(), &AppLocalizations::zh()}) {
    std::string command =
        std::string(ORBALEN_SYSTEM_PYTHON3) + " -B " + ORBALEN_BABEL_DATES + " " + std::string(table->locale_name());
    // The prefix tells the script which kind of value follows. Instants go first, and the checks
    // below rely on that order.
    for (auto instant : instants) command += " instant:" + std::to_string(instant);
    for (auto date : dates)
      command +=
          " date:" + std::to_string(date.year) + "-" + std::to_string(date.month) + "-" + std::to_string(date.day);
    const auto expected = run_lines(command);
    // Five instants and five dates make ten lines. dates[0] is therefore compared with
    // expected[5], just after the last instant.
    ASSERT_EQ(expected.size(), instants.size() + dates.size()) << command;
    for (std::size_t i = 0; i < instants.size(); ++i)
      EXPECT_EQ(vault_ui::l10n::format_instant(*table, instants[i]), expected[i]) << instants[i];
    for (std::size_t i = 0; i < dates.size(); ++i)
      EXPECT_EQ(vault_ui::l10n::format_local_date(*table, dates[i]), expected[instants.size() + i]);
  }
}

// Each test provokes a genuine error, turns it into a Failure with failure_of, and compares the
// wording of friendly_error with the entry of the English table. The table is passed in, so the
// machine's language plays no part.
class RealFailures : public ::testing::Test {
 protected:
  void SetUp() override { design_system::testing::ensure_widget_application(); }
  std::string english(const vault_ui::utils::Failure& failure) {
    return vault_ui::utils::friendly_error(failure, {.context = "sync", .table = &AppLocalizations::en()});
  }
  // Empty means either that nothing came back within 20 seconds or that the request succeeded.
  // Both are wrong for these tests, so callers assert that there is an error before they read it.
  std::optional<platform::net::HttpError> failed_get(app_core::net::HttpsClient& client, const std::string& url) {
    app_core::net::HttpRequest request;
    request.url = url;
    auto result = app_core::testing::wait_for(client.send(std::move(request)), std::chrono::seconds(20));
    // Two layers: the outer one is empty when the wait ran out, the inner one holds a response or
    // an error. The outer must be tested first, since the other test looks inside it.
    if (!result || result->has_value()) return std::nullopt;
    return result->error();
  }
};

TEST_F(RealFailures, AnUntrustedCertificateIsTheCertificateMessage) {
  const auto dir = fresh_dir("vault_ui_tls");
  // The server would answer 200 to any request it got. If the client accepted the certificate,
  // failed_get would return nothing and the assertion would fail, so a pass means the connection
  // itself was refused.
  test_support::HttpsStandIn server(dir, [](const test_support::StandInRequest&) {
    return test_support::StandInReply{200, "{}"};
  });
  app_core::net::CurlHttpsClient client;  // the system's roots only: nobody signed this server
  auto error = failed_get(client, server.origin() + "/config");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(english(vault_ui::utils::failure_of(*error)), AppLocalizations::en().friendly_error_certificate());
  std::filesystem::remove_all(dir);
}

TEST_F(RealFailures, AClosedPortIsTheNetworkMessage) {
  // A port that was free a moment ago and has no listener now.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero from the braces, which makes bind pick a free one; getsockname then reads
  // back which. The socket never listens and is closed before the request, so the connection is
  // turned down at once.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  app_core::net::CurlHttpsClient client;
  // sin_port is in network byte order. Without ntohs a little-endian machine would ask for a
  // different port, one that might have a listener.
  auto error = failed_get(client, "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(english(vault_ui::utils::failure_of(*error)), AppLocalizations::en().friendly_error_server_unreachable());
}

TEST_F(RealFailures, AMissingFileIsTheFileMessage) {
  const auto dir = fresh_dir("vault_ui_missing");
  // Two separate ways to fail on a path, syncing a file that isn't there and writing into a folder
  // that isn't there, must end in the same message. The fresh folder makes sure neither path
  // exists.
  auto synced = base::sync_file_system(dir / "not-there.json");
  ASSERT_FALSE(synced.has_value());
  EXPECT_EQ(english(vault_ui::utils::failure_of(synced.error())), AppLocalizations::en().friendly_error_file_io());
  auto written = base::write_file_atomic(dir / "no-folder" / "x.json", std::string_view("{}"));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(english(vault_ui::utils::failure_of(written.error())), AppLocalizations::en().friendly_error_file_io());
  std::filesystem::remove_all(dir);
}

// The stub records each address it is asked to open, one per line.
TEST(DesktopLauncher, OnlyWebAddressesReachXdgOpen) {
  const auto dir = fresh_dir("vault_ui_xdg");
  const auto log = dir / "opened.txt";
  {
    // The inner block closes the stream before the script is used. That flushes its text, and
    // Linux refuses to execute a file that is still open for writing.
    std::ofstream stub(dir / "xdg-open");
    // "$*" puts the arguments of one call on a single line, and ">>" appends, so a later launch
    // doesn't erase an earlier one.
    stub << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << log.string() << "'\n";
  }
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  // The stub's folder comes first so that it is found before an installed xdg-open. The old value
  // stays behind it, because the change lasts for the whole process and other tests here look up
  // their tools through PATH. An unset PATH counts as empty.
  const std::string path = dir.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  ::setenv("PATH", path.c_str(), 1);
  ::setenv("XDG_CURRENT_DESKTOP", "", 1);
  design_system::testing::ensure_widget_application();

  vault_ui::utils::DesktopUrlLauncher launcher;
  // The first three should be opened: a full address, one with capitals in scheme and host, and a
  // bare host name. The other five are a local file, a script, a network share, the app's own
  // scheme and a plain path.
  const std::vector<std::string> stored = {
      "https://bank.example/login", "HTTP://Bank.Example", "bank.example",     "file:///etc/passwd",
      "javascript:alert(1)",        "smb://server/share",  "orbalen://unlock", "/usr/share/applications/evil.desktop"};
  std::vector<std::string> expected;
  for (const auto& text : stored) {
    const auto url = vault_ui::utils::website_address_to_open(text);
    if (!url) continue;
    expected.push_back(url->toString().toStdString());
    auto opened = app_core::testing::wait_for(launcher.open_external(*url), std::chrono::seconds(5));
    // Three levels are checked: the wait ended in time, the call brought a value, and that value,
    // tested on the next line, is true.
    ASSERT_TRUE(opened && *opened);
    EXPECT_TRUE(**opened) << text;
  }
  // Pins the filter's result to fixed text first. Otherwise an address wrongly let through would
  // be in both expected and the log, and the final comparison would still match.
  ASSERT_EQ(expected,
            (std::vector<std::string>{"https://bank.example/login", "http://bank.example", "https://bank.example"}));
  std::vector<std::string> seen;
  app_core::testing::process_events_until(
      [&] {
        // The log is read from the top at each poll, so the lines of the previous poll must go or
        // they would be counted twice.
        seen.clear();
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) seen.push_back(line);
        return seen.size() >= expected.size();
      },
      std::chrono::seconds(10));
  // Each launch is a process of its own and may write its line late, so the order in the log isn't
  // fixed. Sorting both lists compares content only.
  std::sort(seen.begin(), seen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
  std::filesystem::remove_all(dir);
}

// zbarimg reads the link back from the saved image of every style, at the
// file's own size (the on-screen zoom plays no part in it).
TEST(PosterQrAgainstZbar, EveryStyleCarriesTheLink) {
  design_system::testing::ensure_widget_application();
  const auto dir = fresh_dir("orbalen_poster_qr");
  const auto& texts = vault_ui::l10n::localizations_for(app_core::services::AppLocale::Zh);
  for (auto style : vault_ui::settings::poster_styles()) {
    const auto png = vault_ui::settings::poster_png({style, 0, &texts});
    ASSERT_TRUE(png.has_value());
    const auto file = dir / ("poster_" + std::to_string(vault_ui::settings::poster_style_index(style)) + ".png");
    // The stream is a temporary and closes at the end of this statement, so the image is complete
    // on disk before zbarimg opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    // --raw prints the decoded text without the code type in front, so the line can be compared
    // with the link directly. An unreadable code or a missing tool gives no line, and the size
    // check below stops the test.
    const auto lines = run_lines("zbarimg --quiet --raw '" + file.string() + "' 2>/dev/null");
    ASSERT_EQ(lines.size(), 1u) << file;
    EXPECT_EQ(lines[0], vault_ui::settings::poster_link());
  }
  std::filesystem::remove_all(dir);
}

// Returns the bytes unchanged. A file that can't be opened gives an empty string, so the searches
// for the kit's texts then fail instead of passing by accident.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The emergency kit as tidy reads it and as Chromium prints it: no markup
// error, and the key, fingerprint, date and title on at most two pages.
TEST(EmergencyKitTools, TidyFindsNoErrorAndChromiumPrintsItOnTwoPagesAtMost) {
  const auto dir = fresh_dir("orbalen-kit");
  for (const auto locale : {app_core::services::AppLocale::En, app_core::services::AppLocale::Zh}) {
    const auto& table = vault_ui::l10n::localizations_for(locale);
    const bool chinese = locale == app_core::services::AppLocale::Zh;
    // The fingerprint carries the characters that have a meaning in HTML: angle brackets,
    // ampersand and both quotes. They must survive the trip through markup and PDF as plain text.
    vault_ui::auth::EmergencyKitContent content{std::string(table.kit_product_name()),
                                                "7F3A-91C2-<b>&\"'",
                                                {2026, 3, 7},
                                                base::SecretString("ORB-7K2M-QX4P-9WZD-3HTN-V6RB"),
                                                vault_ui::auth::kit_data_folder_label()};
    const auto html = vault_ui::auth::build_emergency_kit_html(content, table);
    const auto page = dir / (chinese ? "kit-zh.html" : "kit-en.html");
    {
      std::ofstream out(page, std::ios::binary);
      out << html.view();
    }
    // tidy reports on the error stream, hence the redirect. With -q a clean page prints nothing,
    // so one warning is enough to fail, and so is the shell's message when tidy isn't installed.
    const auto tidy = run_lines("tidy -errors -q '" + page.string() + "' 2>&1");
    EXPECT_TRUE(tidy.empty()) << (tidy.empty() ? "" : tidy.front());

    const auto pdf = dir / (chinese ? "kit-zh.pdf" : "kit-en.pdf");
    // The returned lines are ignored, since the output is discarded; the PDF's existence is the
    // proof, and the fresh folder rules out an old one. The profile lives in that folder too,
    // apart from the user's own.
    run_lines(
        "chromium-headless-shell --headless --no-sandbox --disable-gpu --no-pdf-header-footer "
        "--user-data-dir='" +
        (dir / "profile").string() + "' --print-to-pdf='" + pdf.string() + "' 'file://" + page.string() +
        "' >/dev/null 2>&1");
    ASSERT_TRUE(std::filesystem::exists(pdf)) << "Chromium printed nothing";
    const auto text_file = dir / (chinese ? "kit-zh.txt" : "kit-en.txt");
    run_lines("pdftotext -enc UTF-8 '" + pdf.string() + "' '" + text_file.string() + "'");
    const auto text = read_all(text_file);
    // The key is letter-spaced, so the text may carry spaces between its characters.
    std::string compact;
    // Only blanks are dropped, not line breaks, so a key that wraps onto a second line is not
    // found. The other searches use the untouched text, where blanks count.
    std::copy_if(text.begin(), text.end(), std::back_inserter(compact), [](char c) { return c != ' '; });
    EXPECT_NE(compact.find("ORB-7K2M-QX4P-9WZD-3HTN-V6RB"), std::string::npos) << text;
    EXPECT_NE(text.find("7F3A-91C2-<b>&\"'"), std::string::npos);  // shown as text, not markup
    EXPECT_NE(text.find("2026-03-07"), std::string::npos);
    if (chinese) {
      EXPECT_NE(text.find("奥柏伦"), std::string::npos);
      EXPECT_NE(text.find("应急套件"), std::string::npos);
    } else {
      EXPECT_NE(text.find("Orbalen Emergency Kit"), std::string::npos);
    }
    // Stays 0 when pdfinfo prints no page line, which the lower bound then catches. "Pages:" is
    // six characters long, and atoi skips the blanks before the number.
    int pages = 0;
    for (const auto& line : run_lines("pdfinfo '" + pdf.string() + "'"))
      if (line.starts_with("Pages:")) pages = std::atoi(line.substr(6).c_str());
    EXPECT_GE(pages, 1);
    EXPECT_LE(pages, 2);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace vault_ui_external_test
