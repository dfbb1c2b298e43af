/*
 * Holds the feedback form's input and carries it through picking, checking and sending.
 * add_images() passes the picked files to take_candidates(), which reads them within the limits;
 * submit() checks the texts, waits for the captcha token and gives it to send(). asking_captcha_
 * and sending_ together keep a second submission from starting. Callbacks hold their own copy of
 * the shared open_ flag and test it before touching the form, so they stay harmless after close()
 * or the destructor.
 */
#include "vault_ui/settings/feedback_form.hpp"

#include <QFileInfo>

#include <fstream>

#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {

namespace feedback_form {

// A fixed ASCII set, independent of the locale. Bytes of multi-byte UTF-8 characters never match,
// so trimming cannot cut one apart.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace feedback_form

// Narrows the view and copies once at the end. Text made only of white space gives an empty
// string, which submit() treats as missing.
std::string trimmed_text(std::string_view text) {
  while (!text.empty() && feedback_form::is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && feedback_form::is_space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

ScreenshotCandidate screenshot_from_file(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  ScreenshotCandidate candidate;
  // The file's name alone: its folders would tell the maker the user's name and layout.
  candidate.name = info.fileName().toStdString();
  // The size is kept from going below 0, since a negative one would turn into a huge unsigned
  // number.
  candidate.size = static_cast<std::uint64_t>(std::max<qint64>(0, info.size()));
  candidate.read = [path](std::uint64_t limit) -> ScreenshotRead {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      return std::unexpected(
          ScreenshotReadError{.too_large = false, .text = "FileSystemException: cannot open the screenshot"});
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    // The last block usually comes up short, which fails the read but leaves gcount() above 0, so
    // it is still added. A file of 70,000 bytes arrives as 65,536 and then 4,464.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      bytes.insert(bytes.end(), buffer, buffer + in.gcount());
      // A file that grew since it was chosen is refused, not loaded whole.
      if (bytes.size() > limit) return std::unexpected(ScreenshotReadError{.too_large = true, .text = {}});
    }
    return bytes;
  };
  return candidate;
}

FeedbackForm::FeedbackForm(FeedbackFormParts parts, std::optional<std::string> diagnostics)
    : parts_(std::move(parts)), diagnostics_(std::move(diagnostics)) {}

FeedbackForm::~FeedbackForm() { close(); }

void FeedbackForm::close() { *open_ = false; }

void FeedbackForm::toast(FeedbackToastKind kind, std::string text) const { parts_.toast({kind, std::move(text)}); }

// Replaces the category and the details, so it must run before the user types; the flag keeps a
// later call from overwriting their text.
void FeedbackForm::prefill() {
  if (!diagnostics_ || diagnostics_applied_) return;
  diagnostics_applied_ = true;
  category_ = app_core::services::FeedbackCategory::Sync;
  details_ = parts_.texts->feedback_sync_prefill(*diagnostics_);
  on_changed();
}

void FeedbackForm::set_category(app_core::services::FeedbackCategory category) {
  category_ = category;
  on_changed();
}

void FeedbackForm::remove_screenshot(std::size_t index) {
  if (index >= screenshots_.size()) return;
  screenshots_.erase(screenshots_.begin() + static_cast<std::ptrdiff_t>(index));
  on_changed();
}

void FeedbackForm::add_images() {
  if (!can_add_screenshot())
    return toast(FeedbackToastKind::plain, std::string(parts_.texts->feedback_too_many_screenshots()));
  parts_.pick().then(
      nullptr, [this, open = open_](app_core::services::Task<std::vector<ScreenshotCandidate>>::Result picked) {
        if (!*open) return;
        if (!picked) {
          return toast(FeedbackToastKind::error,
                       utils::friendly_error(utils::failure_of(picked.error()), {"feedback", parts_.texts}));
        }
        take_candidates(std::move(*picked));
      });
}

// Files are taken in order until the form is full: with two held and three picked, the first
// readable one is added and the rest are dropped without a toast. A refused file does not use up a
// place.
void FeedbackForm::take_candidates(std::vector<ScreenshotCandidate> candidates) {
  bool too_large = false;
  for (auto& candidate : candidates) {
    if (!can_add_screenshot()) break;
    // Exactly 5,242,880 bytes still passes; one more is refused unread.
    if (candidate.size > max_screenshot_bytes) {
      too_large = true;
      continue;
    }
    auto bytes = candidate.read(max_screenshot_bytes);
    if (!bytes) {
      if (bytes.error().too_large) {
        // Only noted here, so several large files give a single toast after the loop, while other
        // read errors are told one by one.
        too_large = true;
      } else {
        toast(FeedbackToastKind::error,
              utils::friendly_error(utils::text_failure(bytes.error().text), {"feedback", parts_.texts}));
      }
      continue;
    }
    screenshots_.push_back({std::move(candidate.name), std::move(*bytes)});
  }
  on_changed();
  if (too_large) toast(FeedbackToastKind::plain, std::string(parts_.texts->feedback_screenshot_too_large()));
}

void FeedbackForm::submit() {
  if (sending_ || asking_captcha_) return;
  const std::string details = trimmed_text(details_);
  const std::string email = trimmed_text(email_);
  if (details.empty()) return toast(FeedbackToastKind::plain, std::string(parts_.texts->feedback_details_required()));
  if (email.empty() || email.find('@') == std::string::npos)
    return toast(FeedbackToastKind::plain, std::string(parts_.texts->feedback_email_required()));
  // Set before the captcha starts, so a second press cannot open another puzzle. The callback
  // clears it, and closing the puzzle lets the user submit again.
  asking_captcha_ = true;
  parts_.captcha().then(
      nullptr, [this, open = open_](app_core::async::Future<std::optional<std::string>, std::monostate>::Result token) {
        if (!*open) return;
        asking_captcha_ = false;
        if (!token || !*token) return;  // the user closed the puzzle: the form stays as it is
        send(std::move(**token));
      });
}

void FeedbackForm::send(std::string token) {
  sending_ = true;
  on_changed();
  app_core::services::FeedbackRequest request;
  request.app_version = parts_.app_version;
  request.captcha = std::move(token);
  request.category = category_;
  request.content = trimmed_text(details_);
  request.email = trimmed_text(email_);
  // Copied, not moved: after a failed send the form still has its screenshots for another try.
  request.images = screenshots_;
  request.os_version = parts_.os_version;
  request.zh = parts_.texts->language() == app_core::l10n::Language::Zh;
  parts_.submit(std::move(request)).then(nullptr, [this, open = open_](app_core::services::FeedbackTask::Result sent) {
    if (!*open) return;
    sending_ = false;
    if (sent) {
      toast(FeedbackToastKind::plain, std::string(parts_.texts->feedback_received()));
      on_changed();
      // Comes last because leaving may close the page and the form with it.
      return parts_.leave();
    }
    toast(FeedbackToastKind::error, utils::friendly_error(utils::failure_of(sent.error()), {"feedback", parts_.texts}));
    on_changed();
  });
}

}  // namespace vault_ui::settings

namespace vault_ui::settings {

const app_core::state::StateProvider<FeedbackImagePicker> feedback_image_picker_provider("feedbackImagePickerProvider",
                                                                                         [](app_core::state::Watch&) {
                                                                                           // An empty std::function throws when called, so a
                                                                                           // real picker has to take its place before images
                                                                                           // are picked.
                                                                                           return FeedbackImagePicker();
                                                                                         });

}  // namespace vault_ui::settings
