/*
 * Runs one save of the edit form's model, from claiming the save to an outcome holding the toast
 * to show. save_item checks the local fields, then the one-time code if the model asks for it,
 * then that an existing item's details are loaded; write_item follows only when all pass. Service
 * errors during the write become ordinary outcomes with saved left false. The model, the table and
 * whatever the services refer to are used by later steps, so they must outlive the chain.
 */
#include "vault_ui/vault/item_edit_save.hpp"

#include <chrono>
#include <expected>
#include <string>
#include <utility>

#include "app_core/models/vault_item.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::vault {

namespace services = app_core::services;
using services::EditSaveResult;
using services::ServiceError;
using services::Task;

namespace {

// With no arguments this is a silent refusal: saved keeps its default and there is no toast text.
ItemSaveOutcome not_saved(SaveToastTone tone = SaveToastTone::None, std::string toast = {}) {
  return ItemSaveOutcome{.tone = tone, .toast = std::move(toast)};
}

std::string save_error_text(const ServiceError& error, const app_core::l10n::AppLocalizations& table) {
  return utils::friendly_error(utils::failure_of(error), {.context = table.item_edit_save_context(), .table = &table});
}

// Microseconds since the clock's epoch, fractions cut off: 1.5 s gives 1500000.
std::int64_t micros_of(const base::Clock& clock) {
  return std::chrono::duration_cast<std::chrono::microseconds>(clock.wall_now().time_since_epoch()).count();
}

Task<ItemSaveOutcome> write_item(ItemEditModel& model, const ItemSaveServices& services, QObject* page,
                                 const app_core::l10n::AppLocalizations& table) {
  if (model.is_new()) {
    auto item = model.item_for_create(generate_draft_id(micros_of(services.clock)), services.clock.unix_ms());
    // The outcome carries the id the vault answers with, not the draft id made above.
    return services.vault.create_and_wait(app_core::models::share(std::move(item)))
        .then(page, [&table](Task<std::string>::Result id) {
          if (!id) return not_saved(SaveToastTone::Error, save_error_text(id.error(), table));
          return ItemSaveOutcome{.saved = true,
                                 .created_id = std::move(*id),
                                 .tone = SaveToastTone::Success,
                                 .toast = std::string(table.item_edit_save_created())};
        });
  }
  return services.vault.update_and_wait(model.item_for_update(), model.update_base())
      .then(page, [&table](Task<EditSaveResult>::Result result) {
        if (!result) return not_saved(SaveToastTone::Error, save_error_text(result.error(), table));
        return ItemSaveOutcome{.saved = true,
                               .result = *result,
                               .tone = SaveToastTone::Success,
                               .toast = update_toast_text(*result, table)};
      });
}

}  // namespace

std::string update_toast_text(EditSaveResult result, const app_core::l10n::AppLocalizations& table) {
  switch (result) {
    case EditSaveResult::RestoredFromTrash: return std::string(table.item_edit_save_restored());
    case EditSaveResult::OtherVersionInHistory: return std::string(table.item_edit_save_history());
    // Leaves the switch for the plain saved text below.
    case EditSaveResult::Saved: break;
  }
  return std::string(table.item_edit_save_saved());
}

std::string detail_loading_text(const app_core::l10n::AppLocalizations& table) {
  return std::string(table.item_edit_save_loading());
}

Task<ItemSaveOutcome> save_item(ItemEditModel& model, const ItemSaveServices& services, QObject* page,
                                const app_core::l10n::AppLocalizations& table) {
  // A refused begin_save returns without finish, because calling end_save here would release a
  // save this call does not hold.
  if (!model.begin_save()) return app_core::async::ready_future<ItemSaveOutcome, ServiceError>(not_saved());
  // Each path after begin_save must pass through this, failures included, or the model would stay
  // in its saving state. The outcome goes on unchanged.
  auto finish = [&model](Task<ItemSaveOutcome>::Result outcome) -> std::expected<ItemSaveOutcome, ServiceError> {
    model.end_save();
    return outcome;
  };
  if (!model.validate_local(table)) return services::Task<ItemSaveOutcome>::ready(not_saved()).then(page, finish);
  // Without a code to check, a ready true keeps both cases on the same chain.
  auto checked = model.needs_totp_check()
                     ? services::totp_secret_valid(services.totp, base::SecretString(model.totp_to_check()))
                     : app_core::async::ready_future<bool, ServiceError>(true);
  return checked
      .then(page,
            [&model, services, page, &table](Task<bool>::Result readable) -> Task<ItemSaveOutcome> {
              // A failed check counts as an unreadable code, so a service error also stops the
              // save.
              if (!model.accept_totp_check(readable.value_or(false), table)) {
                return Task<ItemSaveOutcome>::ready(not_saved());
              }
              // An update before the details arrive would be built from an incomplete item, so it
              // ends with an info toast instead.
              if (!model.is_new() && !model.detail_loaded()) {
                return Task<ItemSaveOutcome>::ready(not_saved(SaveToastTone::Info, detail_loading_text(table)));
              }
              return write_item(model, services, page, table);
            })
      .then(page, finish);
}

}  // namespace vault_ui::vault
