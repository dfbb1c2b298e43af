#include "safecore/webdav/multistatus.hpp"

#include <array>
#include <charconv>

#include <pugixml.hpp>

namespace safecore::webdav {

namespace {

constexpr std::string_view dav_namespace = "DAV:";

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The namespace an element's prefix stands for, looked up through its ancestors.
std::string_view namespace_of(const pugi::xml_node& element) {
  const std::string_view name = element.name();
  const std::size_t colon = name.find(':');
  const std::string attribute =
      colon == std::string_view::npos ? std::string("xmlns") : "xmlns:" + std::string(name.substr(0, colon));
  for (pugi::xml_node node = element; node; node = node.parent()) {
    const pugi::xml_attribute declared = node.attribute(attribute.c_str());
    if (declared) return declared.value();
  }
  return {};
}

std::string_view local_name(const pugi::xml_node& element) {
  const std::string_view name = element.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool is_dav(const pugi::xml_node& node, std::string_view local) {
  return node.type() == pugi::node_element && local_name(node) == local && namespace_of(node) == dav_namespace;
}

// The first DAV element of that name below `root` with text in it (servers
// list properties they lack as empty elements under a 404 status).
std::optional<std::string> first_text(const pugi::xml_node& root, std::string_view local) {
  std::optional<std::string> found;
  struct Walker : pugi::xml_tree_walker {
    std::string_view wanted;
    std::optional<std::string>* out = nullptr;
    bool for_each(pugi::xml_node& node) override {
      if (!is_dav(node, wanted)) return true;
      const std::string_view text = trimmed(node.text().get());
      if (text.empty()) return true;
      *out = std::string(text);
      return false;
    }
  } walker;
  walker.wanted = local;
  walker.out = &found;
  pugi::xml_node copy = root;
  copy.traverse(walker);
  return found;
}

bool has_dav_element(const pugi::xml_node& root, std::string_view local) {
  struct Walker : pugi::xml_tree_walker {
    std::string_view wanted;
    bool seen = false;
    bool for_each(pugi::xml_node& node) override {
      seen = is_dav(node, wanted);
      return !seen;
    }
  } walker;
  walker.wanted = local;
  pugi::xml_node copy = root;
  copy.traverse(walker);
  return walker.seen;
}

std::uint64_t unsigned_or_zero(const std::optional<std::string>& text) {
  if (!text) return 0;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  return error == std::errc{} && end == text->data() + text->size() ? value : 0;
}

DavResponse read_response(const pugi::xml_node& response) {
  DavResponse out;
  out.href = first_text(response, "href").value_or("");
  out.size = unsigned_or_zero(first_text(response, "getcontentlength"));
  if (const auto modified = first_text(response, "getlastmodified"))
    out.modified_at = parse_http_date(*modified).value_or(0);
  out.etag = first_text(response, "getetag");
  out.collection = has_dav_element(response, "collection");
  return out;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

std::optional<unsigned> number(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::expected<std::vector<DavResponse>, std::string> parse_multistatus(std::string_view xml) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size());
  if (!parsed) return std::unexpected(std::string("multistatus reply is not XML: ") + parsed.description());
  std::vector<DavResponse> responses;
  struct Walker : pugi::xml_tree_walker {
    std::vector<DavResponse>* out = nullptr;
    bool for_each(pugi::xml_node& node) override {
      if (is_dav(node, "response")) {
        DavResponse response = read_response(node);
        if (!response.href.empty()) out->push_back(std::move(response));
      }
      return true;
    }
  } walker;
  walker.out = &responses;
  document.traverse(walker);
  return responses;
}

std::optional<std::int64_t> parse_http_date(std::string_view text) {
  // "Wdy, DD Mon YYYY HH:MM:SS GMT"
  text = trimmed(text);
  if (text.size() != 29 || text[3] != ',' || !text.ends_with(" GMT")) return std::nullopt;
  static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  unsigned month = 0;
  while (month < months.size() && months[month] != text.substr(8, 3)) ++month;
  const auto day = number(text.substr(5, 2));
  const auto year = number(text.substr(12, 4));
  const auto hour = number(text.substr(17, 2));
  const auto minute = number(text.substr(20, 2));
  const auto second = number(text.substr(23, 2));
  if (month == months.size() || !day || !year || !hour || !minute || !second || *day < 1 || *day > 31 || *hour > 23 ||
      *minute > 59 || *second > 60 || text[16] != ' ' || text[19] != ':' || text[22] != ':')
    return std::nullopt;
  const std::int64_t days = days_from_civil(*year, month + 1, *day);
  return ((days * 24 + *hour) * 60 + *minute) * 60 * 1000 + std::int64_t{*second} * 1000;
}

}  // namespace safecore::webdav
