#include "cli/run/mask.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace cli::run {

namespace {

constexpr std::size_t pump_read_bytes = 8192;

base::SecretString json_escaped(std::string_view value, bool escape_slash) {
  base::SecretString out;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '/': out.append(escape_slash ? "\\/" : "/"); break;
      default:
        if (byte < 0x20)
          out.append(fmt::format("\\u00{:02x}", byte));
        else
          out.push_back(c);
    }
  }
  return out;
}

bool is_alnum_ascii(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
}

base::SecretString percent_encoded(std::string_view value, std::string_view also_kept) {
  constexpr std::string_view hex = "0123456789ABCDEF";
  base::SecretString out;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_alnum_ascii(byte) || also_kept.find(c) != std::string_view::npos) {
      out.push_back(c);
      continue;
    }
    out.push_back('%');
    out.push_back(hex[byte >> 4]);
    out.push_back(hex[byte & 0x0f]);
  }
  return out;
}

bool tail_could_start(const MaskTable& table, std::string_view buffer, std::size_t length) {
  const std::string_view tail = buffer.substr(buffer.size() - length);
  for (const std::size_t index : table.starting_with(static_cast<unsigned char>(tail.front()))) {
    const std::string_view pattern = table.rules()[index].pattern.view();
    if (pattern.size() > length && pattern.starts_with(tail)) return true;
  }
  return false;
}

std::size_t hold_back(std::string_view buffer, const MaskTable& table) {
  const std::size_t longest_start = std::min(buffer.size(), table.longest() == 0 ? 0 : table.longest() - 1);
  for (std::size_t length = longest_start; length >= 1; --length)
    if (tail_could_start(table, buffer, length)) return length;
  return 0;
}

// The first rule, in table order, whose whole pattern sits at `position`.
const MaskRule* match_at(std::string_view buffer, std::size_t position, const MaskTable& table) {
  const std::string_view rest = buffer.substr(position);
  for (const std::size_t index : table.starting_with(static_cast<unsigned char>(rest.front()))) {
    const MaskRule& rule = table.rules()[index];
    if (rest.starts_with(rule.pattern.view())) return &rule;
  }
  return nullptr;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::vector<base::SecretString> mask_forms(std::string_view value) {
  std::vector<base::SecretString> candidates;
  candidates.push_back(base::SecretString(value));
  candidates.push_back(json_escaped(value, true));
  candidates.push_back(percent_encoded(value, "-._~"));
  candidates.push_back(percent_encoded(value, "-._~!'()*"));
  candidates.push_back(json_escaped(value, false));
  std::vector<base::SecretString> forms;
  for (auto& candidate : candidates)
    if (std::find(forms.begin(), forms.end(), candidate) == forms.end()) forms.push_back(std::move(candidate));
  return forms;
}

MaskTable::MaskTable(std::vector<MaskRule> rules) {
  for (auto& rule : rules)
    if (!rule.pattern.empty()) rules_.push_back(std::move(rule));
  std::stable_sort(rules_.begin(), rules_.end(),
                   [](const MaskRule& a, const MaskRule& b) { return a.pattern.size() > b.pattern.size(); });
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    by_first_[static_cast<unsigned char>(rules_[i].pattern[0])].push_back(i);
    longest_ = std::max(longest_, rules_[i].pattern.size());
  }
}

MaskResult mask_chunk(std::string_view buffer, const MaskTable& table, bool final_pass) {
  const std::size_t held = final_pass ? 0 : hold_back(buffer, table);
  const std::size_t scan_end = buffer.size() - held;
  MaskResult result;
  result.produced.reserve(buffer.size());
  std::size_t position = 0;
  while (position < scan_end) {
    if (const MaskRule* rule = match_at(buffer, position, table)) {
      result.produced.append(fmt::format("****({})", rule->label));
      position += rule->pattern.size();
      continue;
    }
    result.produced.push_back(buffer[position]);
    ++position;
  }
  result.consumed = position;
  return result;
}

void pump_output(int from, int to, std::shared_ptr<const MaskTable> table) {
  base::SecretBytes read_buffer(pump_read_bytes);
  base::SecretBytes pending;
  for (;;) {
    const ssize_t got = ::read(from, read_buffer.data(), read_buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.insert(pending.end(), read_buffer.begin(), read_buffer.begin() + got);
    const std::string_view view(reinterpret_cast<const char*>(pending.data()), pending.size());
    const MaskResult result = mask_chunk(view, *table, false);
    write_all(to, result.produced.view());
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(result.consumed));
  }
  const std::string_view rest(reinterpret_cast<const char*>(pending.data()), pending.size());
  write_all(to, mask_chunk(rest, *table, true).produced.view());
  base::secure_wipe(pending.data(), pending.capacity());
  base::secure_wipe(read_buffer.data(), read_buffer.size());
  ::close(from);
  table.reset();
}

}  // namespace cli::run
