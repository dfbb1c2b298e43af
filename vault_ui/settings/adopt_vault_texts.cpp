/*
 * Picks the localized wording for the two modes of the adopt flow, rejoin and merge, from the
 * message table it is given. The functions keep no state, so the same rejoin flag has to be passed
 * to the password dialog and the done dialog for their texts to agree.
 */
#include "vault_ui/settings/adopt_vault_texts.hpp"

namespace vault_ui::settings {

AdoptDialogTexts adopt_dialog_texts(const app_core::l10n::AppLocalizations& t, bool rejoin) {
  AdoptDialogTexts out;
  // The note is the same in both modes, so it is set outside the branch.
  out.note = t.adopt_vault_note();
  if (rejoin) {
    out.title = t.adopt_vault_rejoin_title();
    out.explanation = t.adopt_vault_rejoin_explanation();
    out.field_label = t.adopt_vault_rejoin_field();
    out.submit = t.adopt_vault_rejoin_submit();
    out.submit_busy = t.adopt_vault_rejoin_busy();
  } else {
    out.title = t.adopt_vault_merge_title();
    out.explanation = t.adopt_vault_merge_explanation();
    out.field_label = t.adopt_vault_merge_field();
    out.submit = t.adopt_vault_merge_submit();
    out.submit_busy = t.adopt_vault_merge_busy();
  }
  return out;
}

std::string adopt_done_title(const app_core::l10n::AppLocalizations& t, bool rejoin) {
  return std::string(rejoin ? t.adopt_vault_rejoin_done() : t.adopt_vault_merge_done());
}

namespace {

// Only rejoin has its own sentence for zero; a merge passes 0 to the counted message like other
// numbers.
std::string adopt_count_paragraph(const app_core::l10n::AppLocalizations& t, bool rejoin, std::int64_t n) {
  if (!rejoin) return t.adopt_vault_merge_done_items(n);
  if (n == 0) return std::string(t.adopt_vault_rejoin_done_no_changes());
  return t.adopt_vault_rejoin_done_changes(n);
}

}  // namespace

std::vector<std::string> adopt_done_paragraphs(const app_core::l10n::AppLocalizations& t, bool rejoin,
                                               const app_core::services::AdoptVaultResult& result,
                                               const std::string& biometric_name) {
  std::vector<std::string> paragraphs{adopt_count_paragraph(t, rejoin, result.item_count)};
  // A push error adds a paragraph between the count and the biometric one; the done texts still
  // appear.
  if (result.push_error) paragraphs.emplace_back(t.adopt_vault_push_failed());
  paragraphs.push_back(t.adopt_vault_done_biometric(biometric_name));
  return paragraphs;
}

}  // namespace vault_ui::settings
