/*
 * Turns Markdown notes into an HTML string in a single pass. notes_markdown_html creates a
 * NotesRenderer for one call; md4c then drives it through block, span and text callbacks that
 * append to one output string in document order. While an image is open, text goes to a separate
 * alt buffer instead, and a depth counter tells the callbacks which mode applies. Text from the
 * notes is escaped before it reaches either buffer, except entities md4c has already recognised.
 */
#include "vault_ui/vault/detail/notes_markdown.hpp"

#include <md4c.h>

#include <fmt/format.h>

namespace vault_ui::vault::detail {

namespace {

// Splits a colour with alpha in its top byte into CSS form, alpha scaled to 0 through 1:
// 0x80FF0000 becomes rgba(255,0,0,0.502).
std::string css_color(design_system::Argb argb) {
  return fmt::format("rgba({},{},{},{:.3f})", (argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff,
                     static_cast<double>((argb >> 24) & 0xff) / 255.0);
}

// Appends text so that it reads as plain characters both between tags and inside a double-quoted
// attribute, which is why the quote is replaced too. Calling it twice on the same text would show
// the escapes themselves.
void escape_into(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

// An attribute's text with its entities kept (md4c checked their form) and
// everything else escaped.
std::string attribute_text(const MD_ATTRIBUTE& attribute) {
  std::string out;
  // md4c splits the attribute into typed pieces, with one more offset than types, the last equal
  // to the size. For a&amp;b the offsets are 0, 1, 6 and 7: the letters are escaped, the middle
  // piece is copied whole. An empty attribute ends the loop at once.
  for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
    const auto begin = attribute.substr_offsets[i];
    const auto end = attribute.substr_offsets[i + 1];
    const std::string_view part(attribute.text + begin, end - begin);
    if (attribute.substr_types[i] == MD_TEXT_ENTITY) {
      out += part;
    } else if (attribute.substr_types[i] == MD_TEXT_NULLCHAR) {
      out += "\xEF\xBF\xBD";
    } else {
      escape_into(out, part);
    }
  }
  return out;
}

// Holds the state of one rendering. The style is kept by reference, so it must outlive the render
// call, and the output is moved out at the end, so each text needs its own renderer.
class NotesRenderer {
 public:
  explicit NotesRenderer(const NotesHtmlStyle& style) : style_(style) {}

  std::string render(std::string_view markdown) {
    // Zeroing the struct matters: md4c requires its ABI version field to be 0 and treats the unset
    // debug callback as absent.
    MD_PARSER parser{};
    // The GitHub dialect adds tables, strikethrough, task lists and links from bare addresses. It
    // leaves raw HTML recognised, so that arrives as HTML blocks and text, and the text callback
    // escapes it.
    parser.flags = MD_DIALECT_GITHUB;
    // md4c takes plain C function pointers, so the lambdas capture nothing and get the renderer
    // back from the user pointer handed to md_parse.
    parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
      return static_cast<NotesRenderer*>(self)->enter_block(type, detail);
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
      return static_cast<NotesRenderer*>(self)->leave_block(type, detail);
    };
    parser.enter_span = [](MD_SPANTYPE type, void* detail, void* self) {
      return static_cast<NotesRenderer*>(self)->enter_span(type, detail);
    };
    parser.leave_span = [](MD_SPANTYPE type, void* detail, void* self) {
      return static_cast<NotesRenderer*>(self)->leave_span(type, detail);
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self) {
      return static_cast<NotesRenderer*>(self)->text(type, std::string_view(text, size));
    };
    out_.reserve(markdown.size() * 2);
    // The callbacks all return 0, which tells md4c to go on, so a non-zero result comes from md4c
    // itself. Whatever was written by then may have open tags; it is dropped and the whole source
    // is shown escaped in one paragraph.
    if (md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, this) != 0) {
      out_.clear();
      out_ += "<p>";
      escape_into(out_, markdown);
      out_ += "</p>";
    }
    return std::move(out_);
  }

 private:
  static const char* cell_align(MD_ALIGN align) {
    switch (align) {
      case MD_ALIGN_LEFT: return " align=\"left\"";
      case MD_ALIGN_CENTER: return " align=\"center\"";
      case MD_ALIGN_RIGHT: return " align=\"right\"";
      default: return "";
    }
  }

  int enter_block(MD_BLOCKTYPE type, void* detail) {
    const auto& md = style_.markdown;
    switch (type) {
      case MD_BLOCK_DOC: break;
      case MD_BLOCK_QUOTE: out_ += fmt::format("<blockquote style=\"color:{}\">", css_color(md.quote_text)); break;
      case MD_BLOCK_UL: out_ += "<ul>"; break;
      case MD_BLOCK_OL:
        // Keeps the list's own first number, so a list that begins at 3 is not renumbered from 1.
        out_ += fmt::format("<ol start=\"{}\">", static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start);
        break;
      case MD_BLOCK_LI: {
        const auto* li = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
        out_ += "<li>";
        // md4c gives a space as the mark of an open task and x or X for a done one. The sign is
        // plain text at the start of the item, not a control that can be clicked.
        if (li->is_task) out_ += li->task_mark == ' ' ? "\xE2\x98\x90 " : "\xE2\x98\x91 ";
        break;
      }
      case MD_BLOCK_HR: out_ += "<hr/>"; break;
      case MD_BLOCK_H: out_ += fmt::format("<h{}>", static_cast<MD_BLOCK_H_DETAIL*>(detail)->level); break;
      case MD_BLOCK_CODE:
        out_ += fmt::format("<pre style=\"font-family:'{}';background-color:{}\"><code>", notes_code_family,
                            css_color(md.code_background));
        break;
      case MD_BLOCK_HTML: out_ += "<p>"; break;
      case MD_BLOCK_P: out_ += "<p>"; break;
      case MD_BLOCK_TABLE: out_ += "<table border=\"1\" cellpadding=\"4\" cellspacing=\"0\">"; break;
      case MD_BLOCK_THEAD: out_ += "<thead>"; break;
      case MD_BLOCK_TBODY: out_ += "<tbody>"; break;
      case MD_BLOCK_TR: out_ += "<tr>"; break;
      case MD_BLOCK_TH:
        out_ += fmt::format("<th{}>", cell_align(static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align));
        break;
      case MD_BLOCK_TD:
        out_ += fmt::format("<td{}>", cell_align(static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align));
        break;
    }
    return 0;
  }

  // Closes what enter_block opened, so a tag changed there must be changed here as well. The
  // document block writes nothing on either side, and the rule is already complete when entered.
  int leave_block(MD_BLOCKTYPE type, void* detail) {
    switch (type) {
      case MD_BLOCK_DOC: break;
      case MD_BLOCK_QUOTE: out_ += "</blockquote>"; break;
      case MD_BLOCK_UL: out_ += "</ul>"; break;
      case MD_BLOCK_OL: out_ += "</ol>"; break;
      case MD_BLOCK_LI: out_ += "</li>"; break;
      case MD_BLOCK_HR: break;
      case MD_BLOCK_H: out_ += fmt::format("</h{}>", static_cast<MD_BLOCK_H_DETAIL*>(detail)->level); break;
      case MD_BLOCK_CODE: out_ += "</code></pre>"; break;
      case MD_BLOCK_HTML: out_ += "</p>"; break;
      case MD_BLOCK_P: out_ += "</p>"; break;
      case MD_BLOCK_TABLE: out_ += "</table>"; break;
      case MD_BLOCK_THEAD: out_ += "</thead>"; break;
      case MD_BLOCK_TBODY: out_ += "</tbody>"; break;
      case MD_BLOCK_TR: out_ += "</tr>"; break;
      case MD_BLOCK_TH: out_ += "</th>"; break;
      case MD_BLOCK_TD: out_ += "</td>"; break;
    }
    return 0;
  }

  int enter_span(MD_SPANTYPE type, void* detail) {
    // Inside an image other spans leave no tags, since the alt buffer holds text only. Nested
    // images are just counted, so that the inner one's end is not taken for the outer one's.
    if (image_depth_ > 0) {
      if (type == MD_SPAN_IMG) ++image_depth_;
      return 0;
    }
    switch (type) {
      case MD_SPAN_EM: out_ += "<i>"; break;
      case MD_SPAN_STRONG: out_ += "<b>"; break;
      case MD_SPAN_A:
        out_ +=
            fmt::format("<a href=\"{}\" style=\"color:{}\">",
                        attribute_text(static_cast<MD_SPAN_A_DETAIL*>(detail)->href), css_color(style_.markdown.link));
        break;
      case MD_SPAN_IMG:
        ++image_depth_;
        image_alt_.clear();
        // The address is kept escaped as the fallback for an image without alt text.
        image_source_ = attribute_text(static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src);
        break;
      case MD_SPAN_CODE: out_ += fmt::format("<code style=\"font-family:'{}'\">", notes_code_family); break;
      case MD_SPAN_DEL: out_ += "<s>"; break;
      case MD_SPAN_U: out_ += "<u>"; break;
      default: break;
    }
    return 0;
  }

  int leave_span(MD_SPANTYPE type, void*) {
    if (image_depth_ > 0) {
      // The depth drops only on an image's end, and the placeholder is written when the outermost
      // one closes. An image with alt text "a **b**" gives "a b"; with empty alt text its address
      // is shown. Both strings were escaped when stored and must not be escaped again.
      if (type == MD_SPAN_IMG && --image_depth_ == 0) {
        out_ += fmt::format("<span style=\"font-size:12pt;color:{}\">{}</span>", css_color(style_.muted),
                            image_alt_.empty() ? image_source_ : image_alt_);
      }
      return 0;
    }
    switch (type) {
      case MD_SPAN_EM: out_ += "</i>"; break;
      case MD_SPAN_STRONG: out_ += "</b>"; break;
      case MD_SPAN_A: out_ += "</a>"; break;
      case MD_SPAN_CODE: out_ += "</code>"; break;
      case MD_SPAN_DEL: out_ += "</s>"; break;
      case MD_SPAN_U: out_ += "</u>"; break;
      default: break;
    }
    return 0;
  }

  int text(MD_TEXTTYPE type, std::string_view text) {
    // Picks the target once for all cases, so the alt text gets the same escaping as the body.
    std::string& sink = image_depth_ > 0 ? image_alt_ : out_;
    switch (type) {
      case MD_TEXT_NULLCHAR: sink += "\xEF\xBF\xBD"; break;
      case MD_TEXT_BR:
      // A break inside an image becomes a space, which keeps the placeholder on one line and the
      // alt buffer free of tags.
      case MD_TEXT_SOFTBR: sink += image_depth_ > 0 ? " " : "<br/>"; break;
      case MD_TEXT_ENTITY: sink += text; break;
      case MD_TEXT_CODE:
        if (text == "\n" && image_depth_ == 0) {
          sink += "\n";
          break;
        }
        escape_into(sink, text);
        break;
      // Normal text and raw HTML both end here, so a tag typed in the notes is shown as written.
      default: escape_into(sink, text);
    }
    return 0;
  }

  const NotesHtmlStyle& style_;
  std::string out_;
  int image_depth_ = 0;
  std::string image_alt_;
  std::string image_source_;
};

}  // namespace

std::string notes_markdown_html(std::string_view markdown, const NotesHtmlStyle& style) {
  return NotesRenderer(style).render(markdown);
}

}  // namespace vault_ui::vault::detail
