// Notes as GitHub-flavoured Markdown (md4c), rendered by our own callbacks
// into the rich-text subset a QTextBrowser shows. Nothing is ever loaded:
// an image becomes its alt text (or its address) in small muted type, raw
// HTML in the notes shows as text, and links keep only their target for the
// view to hand to the address opener. A single line break inside a
// paragraph stays a line break.
#pragma once

#include <string>
#include <string_view>

#include "vault_ui/vault/logic/item_detail_logic.hpp"

namespace vault_ui::vault::detail {

struct NotesHtmlStyle {
  logic::NotesMarkdownStyle markdown;
  design_system::Argb muted = 0;
};

// The code font in place of the notes style's "Menlo".
inline constexpr std::string_view notes_code_family = "JetBrains Mono";

std::string notes_markdown_html(std::string_view markdown, const NotesHtmlStyle& style);

}  // namespace vault_ui::vault::detail
