// Decoding time of the largest reply the client takes, a 4 MiB listing of
// 10,000 items, beside nlohmann/json parsing the same bytes into its tree.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

#include "cli/ipc/replies.hpp"
#include "cli/ipc/transport.hpp"

namespace {

namespace ipc = cli::ipc;

constexpr std::size_t item_count = 10'000;

// Items with enough text that the whole reply is just under the 4 MiB limit.
const std::string& payload() {
  // Built on the first call and kept for the whole process. Each benchmark calls this before its
  // loop, so construction is never timed and all of them read the same bytes.
  static const std::string text = [] {
    ipc::CliListReply list;
    for (std::size_t i = 0; i < item_count; ++i) {
      ipc::CliItemSummary item;
      // Adding the index to a 12-digit base keeps the last group at 12 digits, up to 100000009999
      // for the last item, so all ids have the same length.
      item.id = "0190a3b2-7c4d-7e5f-8a6b-" + std::to_string(100000000000 + i);
      item.title = "Item title number " + std::to_string(i) +
                   " with a longer description of what it is for, and a note that fills the line";
      item.kind = i % 3 == 0 ? "login" : "api_token";
      if (i % 2 == 0) item.username = "user" + std::to_string(i) + "@example.test";
      item.urls = {"https://service" + std::to_string(i) + ".example.test/login",
                   "https://alt" + std::to_string(i) + ".example.test/account/settings/security"};
      item.updated_at = 1'700'000'000'000 + static_cast<std::int64_t>(i);
      // The quotes inside the last tag must be escaped in JSON, so each item makes a decoder undo
      // escapes.
      item.tags = {"work", "team-" + std::to_string(i % 17), "shared \"quoted\" tag"};
      item.ai_readable = i % 5 == 0;
      list.items.push_back(std::move(item));
    }
    list.count = item_count;
    // Only the data record goes through the writer; the envelope around it is put together by
    // hand.
    std::string out = R"({"id":"cli","ok":true,"data":)" + std::string(ipc::write_record(list).view()) + "}";
    return out;
  }();
  return text;
}

void BM_DecodeListReply(benchmark::State& state) {
  const std::string& text = payload();
  for (auto _ : state) {
    auto reply = ipc::decode_reply<ipc::CliListReply>(text);
    // The size check catches a reply that decodes without error but lacks items.
    if (!reply || reply->data->items.size() != item_count) state.SkipWithError("decoding failed");
    // Keeps the compiler from dropping the unused result. The reply is destroyed at the end of
    // each pass, so freeing its items is part of the measured time, as freeing the tree is for
    // nlohmann/json.
    benchmark::DoNotOptimize(reply);
  }
  // Total bytes over all iterations, from which the library reports throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["reply_bytes"] = static_cast<double>(text.size());
}

void BM_EventCheckOfListReply(benchmark::State& state) {
  const std::string& text = payload();
  for (auto _ : state) benchmark::DoNotOptimize(ipc::is_event_frame(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannParseListReply(benchmark::State& state) {
  const std::string& text = payload();
  for (auto _ : state) {
    // Builds a generic tree without filling typed records, and throws if the text isn't valid
    // JSON.
    auto parsed = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_DecodeListReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventCheckOfListReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParseListReply)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
