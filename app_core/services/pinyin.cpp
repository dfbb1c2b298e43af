#include "app_core/services/pinyin.hpp"

#include <algorithm>
#include <future>
#include <optional>
#include <system_error>

#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include "app_core/models/vault_item.hpp"
#include "base/pinyin_rules.hpp"

namespace app_core::services {
namespace {

// Building the transliterator from its rules takes a fifth of a second and
// megabytes, so it is built only for text that needs a reading: at the
// first conversion, or ahead of it off the calling thread when the holder
// knows such text is coming.
std::unique_ptr<icu::Transliterator> build_transliterator() {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error;
  std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createFromRules(
      "OrbalenPinyin", icu::UnicodeString(base::pinyin_rules), UTRANS_FORWARD, parse_error, status));
  if (U_FAILURE(status)) made.reset();
  return made;
}

}  // namespace

struct PinyinConverter::Impl {
  struct Reading {
    std::string full;
    std::string initial;
  };

  bool cache_readings = true;
  bool built = false;
  std::future<std::unique_ptr<icu::Transliterator>> being_built;
  std::unique_ptr<icu::Transliterator> transliterator;

  void build_ahead() {
    if (built || being_built.valid()) return;
    try {
      being_built = std::async(std::launch::async, build_transliterator);
    } catch (const std::system_error&) {
      // No thread to spare: the first conversion builds it.
    }
  }

  // The transliterator, built now if need be; none when its rules did not build.
  icu::Transliterator* ready() {
    if (being_built.valid()) {
      transliterator = being_built.get();
      built = true;
    }
    if (!built) {
      transliterator = build_transliterator();
      built = true;
    }
    return transliterator.get();
  }

  std::unordered_map<UChar32, Reading> readings;

  std::optional<Reading> reading_of(UChar32 c) {
    if (cache_readings) {
      if (auto found = readings.find(c); found != readings.end()) return found->second;
    }
    icu::UnicodeString text(c);
    transliterator->transliterate(text);
    Reading reading;
    text.trim().toUTF8String(reading.full);
    if (reading.full.empty()) return std::nullopt;
    reading.initial = reading.full.substr(0, 1);
    if (static_cast<unsigned char>(reading.full[0]) >= 0x80) {
      // No Latin reading: the character stays as it is in both forms.
      reading.full.clear();
      icu::UnicodeString(c).toUTF8String(reading.full);
      reading.initial = reading.full;
    }
    if (cache_readings) readings.emplace(c, reading);
    return reading;
  }
};

namespace {

// The ideographs' UTF-8 forms all start with one of these bytes: most text
// is passed over by this test alone.
bool may_have_ideograph(std::string_view text) noexcept {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0xE4 && byte <= 0xE9;
  });
}

}  // namespace

bool has_cjk_ideograph(std::string_view text) noexcept {
  if (!may_have_ideograph(text)) return false;
  std::int32_t at = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (at < length) {
    UChar32 c = 0;
    U8_NEXT(text.data(), at, length, c);
    if (c > 0 && is_cjk_ideograph(static_cast<char32_t>(c))) return true;
  }
  return false;
}

PinyinConverter::PinyinConverter(bool cache_readings) : impl_(std::make_unique<Impl>()) {
  impl_->cache_readings = cache_readings;
}

void PinyinConverter::build_ahead() { impl_->build_ahead(); }

bool PinyinConverter::started() const noexcept { return impl_->built || impl_->being_built.valid(); }

PinyinConverter::~PinyinConverter() = default;

bool PinyinConverter::convert(std::string_view text, PinyinForms& out) {
  if (impl_->ready() == nullptr) return false;
  out.full.clear();
  out.initials.clear();
  std::int32_t at = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (at < length) {
    const std::int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(text.data(), at, length, c);
    if (c < 0) return false;
    UErrorCode status = U_ZERO_ERROR;
    if (uscript_getScript(c, &status) == USCRIPT_HAN) {
      auto reading = impl_->reading_of(c);
      if (!reading) return false;
      out.full += reading->full;
      out.initials += reading->initial;
      continue;
    }
    out.full.append(text.substr(start, at - start));
    out.initials.append(text.substr(start, at - start));
  }
  return true;
}

bool PinyinHay::any_ideographs(const std::vector<std::shared_ptr<const models::VaultItem>>& items) {
  return std::any_of(items.begin(), items.end(), [](const std::shared_ptr<const models::VaultItem>& item) {
    return has_cjk_ideograph(item->title) || (item->subtitle && has_cjk_ideograph(*item->subtitle));
  });
}

void PinyinHay::expect_items(const std::vector<std::shared_ptr<const models::VaultItem>>& items) {
  if (!building_ahead_) expect_ideographs(any_ideographs(items));
}

void PinyinHay::expect_ideographs(bool any) {
  if (building_ahead_ || !any) return;
  converter_.build_ahead();
  building_ahead_ = true;
}

const std::string& PinyinHay::of(const models::VaultItem& item) {
  return of_text(item.title, item.subtitle ? std::string_view(*item.subtitle) : std::string_view());
}

const std::string& PinyinHay::of_text(std::string_view title, std::string_view subtitle) {
  static const std::string empty;
  std::string text;
  text.reserve(title.size() + subtitle.size() + 1);
  text.append(title).append(" ").append(subtitle);
  if (!has_cjk_ideograph(text)) return empty;
  if (cached_) {
    if (auto found = hays_.find(text); found != hays_.end()) return found->second;
  }
  PinyinForms forms;
  std::string hay;
  if (converter_.convert(text, forms)) hay = models::lower_text(forms.full) + " " + models::lower_text(forms.initials);
  if (!cached_) {
    scratch_ = std::move(hay);
    return scratch_;
  }
  // Edits leave old titles behind; past the cap the cache starts afresh.
  if (hays_.size() >= max_cached) hays_.clear();
  return hays_.emplace(std::move(text), std::move(hay)).first->second;
}

}  // namespace app_core::services
