// Reading a generated 10,000-item Bitwarden export and a 1PUX "export.data"
// of as many items into their records, beside Python's json.load of the same
// files (which builds plain dictionaries and checks nothing).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/python_yardstick.hpp"
#include "vault_core/import/bitwarden/records.hpp"
#include "vault_core/import/one_pux/records.hpp"

namespace {

// Two generators build export texts in memory, and each text is kept for the whole run and shared
// by the benchmarks and the Python comparison. The registered benchmarks report time and
// throughput of the record readers. After them, main times the same readers again, best of five,
// and prints that beside Python's figure for the same bytes written to a file. All values derive
// from the item index, so each run reads identical input.
constexpr std::size_t item_count = 10'000;

std::string bitwarden_export() {
  std::string out = R"({"encrypted":false,"folders":[{"id":"f-1","name":"Work"},{"id":"f-2","name":"Home"}],"items":[)";
  for (std::size_t i = 0; i < item_count; ++i) {
    if (i > 0) out += ',';
    // Doubled braces are fmt's escape for a single one. The item object stays open here, and the
    // branch chosen below adds its last member and closes it. Item 5 gets folder f-2, type 2 and a
    // custom field of type 2.
    out += fmt::format(
        R"({{"id":"item-{0}","organizationId":null,"folderId":"f-{1}","type":{2},"reprompt":0,"name":"Item {0}",)"
        R"("notes":"note {0}\nsecond line","favorite":{3},"revisionDate":"2024-01-01T00:00:00.000Z",)"
        R"("fields":[{{"name":"Custom {0}","value":"value {0}","type":{4},"linkedId":null}}],)",
        i, 1 + i % 2, 1 + i % 4, i % 7 == 0 ? "true" : "false", i % 3);
    // The cases must stay in step with the type written above, 1 + i % 4: remainder 0 is type 1
    // with a login, remainder 3 is type 4 with an identity.
    switch (i % 4) {
      case 0:
        out += fmt::format(
            R"("login":{{"uris":[{{"match":null,"uri":"https://site{0}.example/login"}},{{"match":3,"uri":"https://alt{0}.example"}}],)"
            R"("username":"user{0}@example.com","password":"pw-{0}-Xk9!q","totp":null,"fido2Credentials":[]}}}})",
            i);
        break;
      // This literal does not pass through fmt, so its braces are single, unlike those of the
      // other branches.
      case 1: out += R"("secureNote":{"type":0}})"; break;
      case 2:
        // The index is padded to six digits, which keeps the number at 16: item 10 gets
        // 4111111111000010, month 11 and code 010.
        out += fmt::format(
            R"("card":{{"cardholderName":"Holder {0}","brand":"Visa","number":"4111111111{0:06}","expMonth":"{1}","expYear":"2030","code":"{2:03}"}}}})",
            i, 1 + i % 12, i % 1000);
        break;
      default:
        out += fmt::format(
            R"("identity":{{"title":"Mx","firstName":"First{0}","middleName":null,"lastName":"Last{0}","address1":"{0} Main St",)"
            R"("address2":null,"address3":null,"city":"Town","state":"ST","postalCode":"{0:05}","country":"US",)"
            R"("company":null,"email":"p{0}@example.com","phone":"555-{0:04}","ssn":null,"username":"u{0}"}}}})",
            i % 100000);
    }
  }
  return out + "]}";
}

// Every item carries login fields, a section with three kinds of value and a tag, whatever its
// category. Item 7 gets category 005, favIndex 2, PIN 0007, a date of 1600000007 and tag7.
std::string one_pux_export() {
  std::string out =
      R"({"accounts":[{"attrs":{"accountName":"A","name":"A","email":"a@example.com"},"vaults":[{"attrs":{"uuid":"v1","name":"Personal","type":"P"},"items":[)";
  for (std::size_t i = 0; i < item_count; ++i) {
    if (i > 0) out += ',';
    out += fmt::format(
        R"({{"uuid":"u{0}","favIndex":{1},"createdAt":1700000000,"updatedAt":1700000100,"state":"active","categoryUuid":"{2}",)"
        R"("details":{{"loginFields":[{{"value":"user{0}","id":"","name":"username","fieldType":"T","designation":"username"}},)"
        R"({{"value":"pw-{0}-Xk9!q","id":"","name":"password","fieldType":"P","designation":"password"}}],)"
        R"("notesPlain":"note {0}","sections":[{{"title":"More","name":"more","fields":[)"
        R"({{"title":"PIN","id":"pin","value":{{"concealed":"{3:04}"}},"guarded":true}},)"
        R"({{"title":"Since","id":"since","value":{{"date":{4}}}}},)"
        R"({{"title":"Mail","id":"mail","value":{{"email":{{"email_address":"p{0}@example.com","provider":null}}}}}}]}}],)"
        R"("passwordHistory":[]}},"overview":{{"subtitle":"user{0}","title":"Item {0}","url":"https://site{0}.example",)"
        R"("urls":[{{"label":"","u":"https://site{0}.example"}}],"tags":["tag{5}"],"ps":80,"pbe":60.5,"pgrng":true}}}})",
        i, i % 5, i % 3 == 0 ? "001" : "005", i % 10000, 1600000000 + i, i % 20);
  }
  // Closes, from the inside out, the items, the vault, the vault list, the account, the account
  // list and the root.
  return out + "]}]}]}";
}

// Built on the first call and alive until the program ends, so references to it can be held
// freely.
const std::string& bitwarden_text() {
  static const std::string text = bitwarden_export();
  return text;
}
const std::string& one_pux_text() {
  static const std::string text = one_pux_export();
  return text;
}

void BM_ReadBitwardenExport(benchmark::State& state) {
  for (auto _ : state) {
    auto r = vault_core::import::bitwarden::read_export(bitwarden_text());
    // A reader that rejects the text would return early and look fast, so a failure is reported as
    // an error and not as a time.
    if (!r) state.SkipWithError("the generated export does not read");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bitwarden_text().size()));
}
BENCHMARK(BM_ReadBitwardenExport)->Unit(benchmark::kMillisecond);

void BM_ReadOnePuxExportData(benchmark::State& state) {
  for (auto _ : state) {
    auto r = vault_core::import::one_pux::read_root(one_pux_text());
    if (!r) state.SkipWithError("the generated export does not read");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * one_pux_text().size()));
}
BENCHMARK(BM_ReadOnePuxExportData)->Unit(benchmark::kMillisecond);

template <class Read>
double best_ms(Read read) {
  // Starts above any real duration, so the first run always replaces it. The minimum of five is
  // the run least disturbed by other load.
  double best = 1e300;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto r = read();
    benchmark::DoNotOptimize(r);
    // The clock is read while the result still exists, so freeing the records is not part of this
    // figure.
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void compare_with_python() {
  // Members are initialised in order, so each text is already generated when best_ms starts its
  // clock on it. The text member is a reference to the static string, not a copy.
  const struct {
    const char* name;
    const std::string& text;
    double ours;
  } files[] = {
      {"bitwarden", bitwarden_text(),
       best_ms([] { return vault_core::import::bitwarden::read_export(bitwarden_text()); })},
      {"1pux", one_pux_text(), best_ms([] { return vault_core::import::one_pux::read_root(one_pux_text()); })},
  };
  for (const auto& f : files) {
    const std::string path = fmt::format("/tmp/orbalen_bench_import_{}.json", f.name);
    // The temporary stream is flushed and closed at the end of this statement, before Python opens
    // the file.
    std::ofstream(path, std::ios::binary) << f.text;
    const double python = bench::python_json_load_ms(path);
    std::remove(path.c_str());
    fmt::print("{} export ({} items, {:.1f} MiB): records {:.1f} ms, Python json.load {:.1f} ms\n", f.name, item_count,
               static_cast<double>(f.text.size()) / (1 << 20), f.ours, python);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs after the library has shut down and outside its control, so a benchmark filter does not
  // skip this comparison.
  compare_with_python();
  return 0;
}
