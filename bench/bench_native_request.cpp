// Decode time of one request frame of the largest size the socket takes
// (1 MiB): a cli_create whose body_json holds a long note, read as the
// server reads it (envelope, then the request's fields), beside nlohmann/json
// parsing the same text.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

#include "safecore/native_socket/envelope.hpp"

namespace {

constexpr std::size_t frame_size = 1024 * 1024;

// Escaped once as the item body's JSON, and once more as body_json's text.
std::string note_line(std::size_t i) {
  return "Zeile " + std::to_string(i) + R"(: \\\"quoted\\\" text, tab\\t, 中文 and more words\\n)";
}

std::string cli_create_frame() {
  const std::string head = R"({"id":"cli","token":")" + std::string(64, 'a') +
                           R"(","type":"cli_create","title":"Big note","tags":["bench"],)"
                           R"("body_json":"{\"type\":\"secure_note\",\"content\":\")";
  const std::string tail = R"(\"}"})";
  std::string content;
  for (std::size_t i = 0; head.size() + content.size() + tail.size() < frame_size - 80; ++i) content += note_line(i);
  content.append(frame_size - head.size() - content.size() - tail.size(), 'x');
  return head + content + tail;
}

const std::string& frame() {
  static const std::string text = cli_create_frame();
  return text;
}

void BM_DecodeCliCreateFrame(benchmark::State& state) {
  for (auto _ : state) {
    auto request = safecore::native_socket::decode_request(frame());
    if (!request) state.SkipWithError(request.error().to_string().c_str());
    benchmark::DoNotOptimize(request);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame().size()));
}

void BM_NlohmannParseCliCreateFrame(benchmark::State& state) {
  for (auto _ : state) {
    auto value = nlohmann::json::parse(frame());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame().size()));
}

}  // namespace

BENCHMARK(BM_DecodeCliCreateFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NlohmannParseCliCreateFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
