// The Bitwarden, Credential Exchange and LastPass imports of 10,000 generated
// items, read and converted into item payloads (the vault's writes left
// out), beside Python reading the same files: json.load for the JSON
// exports, csv.reader for the CSV (plain lists and dictionaries, no checks).
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/python_yardstick.hpp"
#include "vault_core/import/bitwarden/import.hpp"
#include "vault_core/import/csv/reader.hpp"
#include "vault_core/import/cxf/import.hpp"
#include "vault_core/import/lastpass/import.hpp"

namespace {

// Scales all three generated exports, the counts printed by report and the totals main checks at
// the end.
constexpr std::size_t item_count = 10'000;

// One header row, then item_count records. Every tenth is a note whose quoted field holds a line
// break and doubled quotes, so the text has more lines than records and a reader must follow the
// quoting. For i = 21 the login is in Work\Team 1 (21 % 20) and is a favourite, since 21 % 7 is 0.
std::string lastpass_csv() {
  std::string out = "url,username,password,totp,extra,name,grouping,fav\r\n";
  for (std::size_t i = 0; i < item_count; ++i)
    out += i % 10 == 0
               ? fmt::format("http://sn,,,,\"Note {0}\nsecond line, \"\"quoted\"\"\",Note {0},Notes\\Old,0\r\n", i)
               : fmt::format(
                     "https://site{0}.example/login,user{0}@example.com,\"pw,{0}\"\"Xk9\",JBSWY3DPEHPK3PXP,"
                     "notes {0},Item {0},Work\\Team {1},{2}\r\n",
                     i, i % 20, i % 7 == 0 ? 1 : 0);
  return out;
}

// Only the item text goes through fmt, so its literal braces are doubled while the opening text
// has single ones. Item 0 takes no leading comma, which keeps the array valid JSON. Item 3 lands
// in folder f-2 (1 + 3 % 2) with the PIN 0003.
std::string bitwarden_json() {
  std::string out = R"({"encrypted":false,"folders":[{"id":"f-1","name":"Work"},{"id":"f-2","name":"Home"}],"items":[)";
  for (std::size_t i = 0; i < item_count; ++i)
    out += fmt::format(
        R"({}{{"folderId":"f-{}","type":1,"name":"Item {}","notes":"note","favorite":false,)"
        R"("fields":[{{"name":"PIN","value":"{:04}","type":1}}],"login":{{"username":"user{}","password":"pw-{}-Xk9!q",)"
        R"("totp":null,"uris":[{{"match":null,"uri":"https://site{}.example/login"}}]}}}})",
        i == 0 ? "" : ",", 1 + i % 2, i, i % 10000, i, i, i);
  return out + "]}";
}

// Each item carries a login and one passkey. The import hands the two over as separate payloads,
// which is why main expects twice item_count at the end.
std::string cxf_json() {
  std::string out = R"({"version":1,"items":[)";
  for (std::size_t i = 0; i < item_count; ++i)
    out += fmt::format(
        R"({}{{"title":"Item {}","username":"user{}","password":"pw-{}","urls":["https://www.site{}.example/a"],)"
        R"("tags":["t{}"],"fields":[{{"label":"PIN","value":"{:04}","concealed":true}}],"passkeys":[{{"rp_id":"site{}.example",)"
        R"("user_name":"user{}","user_handle":"aGFuZGxl","credential_id":"Y3JlZA","private_key":"a2V5","algorithm":-7}}]}})",
        i == 0 ? "" : ",", i, i, i, i, i % 20, i % 10000, i, i);
  return out + "]}";
}

// The callback drops the payload and reports success, so an import runs to its end without a
// vault. It holds the counter by reference: stored must outlive the callback.
vault_core::import::CreateItem counting_store(std::size_t& stored) {
  return [&stored](vault_core::ItemPayload) -> vault_core::VaultResult<void> {
    ++stored;
    return {};
  };
}

// Calls run five times and keeps the fastest. The start value of 1e300 lies above any real
// duration, so the first run replaces it. Whatever run counts, it must reset itself, or the five
// passes would add up.
template <class Run>
double best_ms(Run run) {
  double best = 1e300;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Best of five of csv.reader over the whole file; negative without python3.
double python_csv_read_ms(const std::string& path) {
  // newline='' hands the line breaks to csv.reader untouched, which it needs for the breaks inside
  // the quoted notes.
  return bench::python_best_of_five_ms(
      "csv", "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))", path);
}

// The stream is a temporary, closed at the end of its statement, so the text has left the buffer
// before Python opens the path. Binary mode keeps the \r\n of the CSV as generated.
std::string written(std::string_view name, const std::string& text) {
  const std::string path = fmt::format("/tmp/orbalen_bench_text_import.{}", name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void report(std::string_view what, std::size_t stored, double ours, std::string_view yardstick, double theirs) {
  fmt::print("{}: {} items in {:.1f} ms; {} {:.1f} ms\n", what, stored, ours, yardstick, theirs);
}

}  // namespace

int main() {
  namespace imp = vault_core::import;
  const std::string csv = lastpass_csv();
  const std::string csv_path = written("csv", csv);
  // Measured once and shared by the next two reports, which both work on this CSV.
  const double python_csv = python_csv_read_ms(csv_path);
  std::size_t records = 0;
  report("CSV reader, LastPass export", item_count, best_ms([&] {
           records = 0;
           imp::csv::Reader reader(csv);
           while (reader.next()) ++records;
         }),
         "Python csv.reader", python_csv);
  std::size_t stored = 0;
  report("LastPass import without the vault", item_count, best_ms([&] {
           stored = 0;
           (void)imp::lastpass::import_csv(csv, counting_store(stored), base::l10n::Language::En);
         }),
         "Python csv.reader", python_csv);

  const std::string bitwarden = bitwarden_json();
  const std::string bitwarden_path = written("bitwarden.json", bitwarden);
  report("Bitwarden import without the vault", item_count, best_ms([&] {
           stored = 0;
           (void)imp::bitwarden::import_json(bitwarden, counting_store(stored), base::l10n::Language::En);
         }),
         "Python json.load", bench::python_json_load_ms(bitwarden_path));

  const std::string cxf = cxf_json();
  const std::string cxf_path = written("cxf.json", cxf);
  report("Credential Exchange import without the vault (item and passkey each)", item_count, best_ms([&] {
           stored = 0;
           (void)imp::cxf::import_document(cxf, counting_store(stored), base::l10n::Language::En);
         }),
         "Python json.load", bench::python_json_load_ms(cxf_path));
  // Python reads these files during the reports above, so they can go only now.
  for (const std::string& path : {csv_path, bitwarden_path, cxf_path}) std::remove(path.c_str());
  // Each run resets its counter, so stored is that of the last Credential Exchange run: 20,000, an
  // item and a passkey for each of 10,000. The reader counts the header row as well, hence 10,001
  // records.
  return stored == 2 * item_count && records == item_count + 1 ? 0 : 1;
}
