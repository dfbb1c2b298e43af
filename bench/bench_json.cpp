// Parse and write time of the strict JSON codec beside nlohmann/json, on the
// same text: a list of 10,000 records shaped like an item's custom fields;
// and the read of sealed blobs laid out as the item files hold them (a
// pretty-printed array of numbers per byte string), 1,000 of 800 bytes.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <vector>

#include "base/json/json.hpp"

namespace {

namespace j = base::json;

// The enumerators' order matters twice: entries() casts 0 to 9 straight to this type, and the name
// table in Enum<FieldKind> is listed in the same order. A new kind needs its name at the same
// position there, and the modulus in entries() raised if it is to occur in the data.
enum class FieldKind { text, password, email, url, phone, date, otp, file, concealed, multiline };

struct Sealed {
  std::vector<std::uint8_t> nonce;
  std::vector<std::uint8_t> ciphertext;
};

struct Entry {
  base::Uuid id;
  base::SecretString label;
  FieldKind kind = FieldKind::text;
  base::SecretString value;
  std::uint32_t order = 0;
  bool hidden = false;
  std::vector<base::SecretString> tags;
};

}  // namespace

// The unnamed namespace is closed before this and reopened below because a specialization has to
// be declared in a namespace that encloses base::json. It also has to come before the first read
// or write of the type, which would otherwise instantiate the primary template.
template <>
struct base::json::Enum<FieldKind> {
  static constexpr std::string_view name = "FieldKind";
  static constexpr std::array<std::string_view, 10> members = {"text", "password", "email", "url",       "phone",
                                                               "date", "otp",      "file",  "concealed", "multiline"};
};

template <>
struct base::json::Record<Entry> {
  static constexpr std::string_view name = "Entry";
  // A key need not carry its member's name: kind goes under "field_type". The last three members
  // are the ones registered as defaulted.
  static constexpr auto fields = std::make_tuple(required("id", &Entry::id), required("label", &Entry::label),
                                                 required("field_type", &Entry::kind), required("value", &Entry::value),
                                                 defaulted("order", &Entry::order), defaulted("hidden", &Entry::hidden),
                                                 defaulted("tags", &Entry::tags));
};

template <>
struct base::json::Record<Sealed> {
  static constexpr std::string_view name = "Sealed";
  static constexpr auto fields =
      std::make_tuple(required("nonce", &Sealed::nonce), required("ciphertext", &Sealed::ciphertext));
};

namespace {

constexpr std::size_t entry_count = 10'000;

const std::vector<Entry>& entries() {
  static const std::vector<Entry> list = [] {
    std::vector<Entry> out(entry_count);
    for (std::size_t i = 0; i < out.size(); ++i) {
      Entry& e = out[i];
      // The cast keeps the value modulo 256: entry 10 starts with 310, stored as 54. As 31 is odd,
      // the ids repeat after 256 entries, so entries 0 and 256 share one; they are filler, not
      // unique keys.
      for (std::size_t b = 0; b < 16; ++b) e.id.bytes[b] = static_cast<std::uint8_t>(i * 31 + b * 7);
      e.label = std::string_view("Field label " + std::to_string(i));
      // 10,000 entries over ten kinds give each kind 1,000 times.
      e.kind = static_cast<FieldKind>(i % 10);
      // The quotes and the newline must be escaped in JSON, and the umlaut is two bytes in UTF-8,
      // so the strings are not plain runs of ASCII.
      e.value = std::string_view("v\u00e4lue \"" + std::to_string(i * 7919) + "\"\n with some more text");
      e.order = static_cast<std::uint32_t>(i);
      e.hidden = i % 3 == 0;
      e.tags = {"work", "shared/team"};
    }
    return out;
  }();
  return list;
}

// Built once by the codec's own writer and then shared, so the readers of both libraries get
// identical bytes.
const std::string& text() {
  static const std::string t = std::string(j::to_text(entries()).view());
  return t;
}

void BM_ReadRecords(benchmark::State& state) {
  for (auto _ : state) {
    auto r = j::read<std::vector<Entry>>(text());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

// Builds a generic value instead of Entry records, which makes it the closer counterpart of the
// nlohmann parse.
void BM_ParseValue(benchmark::State& state) {
  for (auto _ : state) {
    auto r = j::parse_value(text());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void BM_NlohmannParse(benchmark::State& state) {
  for (auto _ : state) {
    auto r = nlohmann::json::parse(text());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void BM_WriteRecords(benchmark::State& state) {
  for (auto _ : state) {
    auto out = j::to_text(entries());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void BM_WriteValue(benchmark::State& state) {
  // Parsed ahead of the loop, so that only the writing is timed.
  const j::Value value = j::parse_value(text()).value();
  for (auto _ : state) {
    auto out = j::write_value(value);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void BM_NlohmannDump(benchmark::State& state) {
  const nlohmann::json value = nlohmann::json::parse(text());
  for (auto _ : state) {
    auto out = value.dump();
    benchmark::DoNotOptimize(out);
  }
  // Counted by the size of text(), not of dump()'s own output, so that the rates of all the
  // writers rest on the same number of bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

const std::string& sealed_text() {
  static const std::string t = [] {
    std::vector<Sealed> list(1'000);
    for (std::size_t i = 0; i < list.size(); ++i) {
      list[i].nonce.resize(24);
      list[i].ciphertext.resize(800);
      // Values of one, two and three digits in no pattern, as ciphertext is.
      std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u + 1;
      for (auto* bytes : {&list[i].nonce, &list[i].ciphertext})
        for (auto& b : *bytes) {
          // Unsigned arithmetic wraps modulo 2^32, as the generator needs. For blob 0, x goes from
          // 1 to 1015568748, whose top byte is 60. The top byte is taken because the low bits of
          // such a generator repeat quickly; the lowest merely alternates. x runs on from the
          // nonce into the ciphertext.
          x = x * 1664525u + 1013904223u;
          b = static_cast<std::uint8_t>(x >> 24);
        }
    }
    return std::string(j::to_text(list, j::Layout::pretty).view());
  }();
  return t;
}

void BM_ReadSealedBlobs(benchmark::State& state) {
  for (auto _ : state) {
    auto r = j::read<std::vector<Sealed>>(sealed_text());
    benchmark::DoNotOptimize(r);
  }
  // The rate counts characters of JSON text, not the 824,000 bytes the blobs decode to; each byte
  // takes one to three digits plus separators and layout.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sealed_text().size()));
}

void BM_NlohmannParseSealedBlobs(benchmark::State& state) {
  for (auto _ : state) {
    auto r = nlohmann::json::parse(sealed_text());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sealed_text().size()));
}

}  // namespace

BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSealedBlobs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParseSealedBlobs)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
