// The importers' messages and default labels come from their message table,
// in the language the caller names for each import.
#pragma once

#include "generated/vault_core/l10n/import_localizations.hpp"

namespace vault_core::import {

using Texts = l10n::ImportLocalizations;
using base::l10n::Language;

}  // namespace vault_core::import
