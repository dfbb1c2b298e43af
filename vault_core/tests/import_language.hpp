// The language the importer tests ask their imports for: Chinese, the UI's
// first language, until a test switches it as the user would in the UI.
#pragma once

#include "vault_core/import/texts.hpp"

namespace vault_core::testing {

inline import::Language& import_language() {
  static import::Language language = import::Language::Zh;
  return language;
}

inline void set_import_language(bool chinese) {
  import_language() = chinese ? import::Language::Zh : import::Language::En;
}

}  // namespace vault_core::testing
