/*
 * Turns comment records into FDF text in two passes: the first collects the annotation
 * dictionaries in order, the second writes them as numbered objects behind the catalog, which is
 * object 1. An annotation's index plus 2 is its object number, so replies and review states can
 * point at their comment before anything is written out. Text values go through fdf_string, which
 * picks the literal or the hexadecimal form.
 */
#include "pdfedit/comments/fdf.hpp"

#include "pdfedit/comments/comment_annotations.hpp"
#include "pdfedit/content/primitives.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit::comments {

namespace {

bool is_literal_safe(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Tabs and carriage returns fail here too, and so do the bytes of a multi-byte UTF-8
    // character: one "é" sends the whole text to the hexadecimal form.
    if (byte != '\n' && (byte < 32 || byte > 126)) return false;
  }
  return true;
}

std::string annotation(const std::string& placement, const std::string& body) {
  return "<< /Type /Annot /Subtype /Text " + placement + " " + body + " /Name /Comment >>";
}

}  // namespace

std::string fdf_string(std::string_view text) {
  if (!is_literal_safe(text)) {
    return encoding::hex_string(encoding::utf16be_with_mark(text));
  }
  std::string out = "(";
  for (char c : text) {
    // Parentheses are escaped even where they balance, so "a(b)" is written as "(a\(b\))".
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + ")";
}

std::string fdf_author_date_entries(const std::optional<std::string>& author,
                                    const std::optional<std::string>& date) {
  std::string out;
  if (author && !author->empty()) out += " /T " + fdf_string(*author);
  if (date) {
    if (auto pdf_date = to_pdf_date(*date)) out += " /M " + fdf_string(*pdf_date);
  }
  return out;
}

std::string build_fdf_comments(const std::vector<CommentRecord>& records,
                               std::string_view document_name) {
  using content::fmt_pdf_number;
  std::vector<std::string> annotations;
  for (const CommentRecord& record : records) {
    // A blank comment takes its replies and review state with it, since they would have no parent
    // to refer to.
    if (text::is_blank(record.text)) continue;
    const std::string placement = "/Page " + std::to_string(record.page) + " /Rect [" +
                                  fmt_pdf_number(record.x) + " " + fmt_pdf_number(record.y) + " " +
                                  fmt_pdf_number(record.x + 20.0f) + " " +
                                  fmt_pdf_number(record.y + 20.0f) + "]";
    // Must be taken before the comment is pushed: with three annotations already listed the
    // comment becomes object 5, and its replies and state all refer to "5 0 R".
    const std::string parent = std::to_string(annotations.size() + 2) + " 0 R";
    annotations.push_back(annotation(
        placement, "/Contents " + fdf_string(record.text) +
                       fdf_author_date_entries(record.author, record.date) + " /NM " +
                       fdf_string(record.name.value_or(""))));
    for (const Reply& reply : record.thread.replies) {
      if (text::is_blank(reply.text)) continue;
      annotations.push_back(annotation(
          placement, "/Contents " + fdf_string(reply.text) +
                         fdf_author_date_entries(reply.author, reply.at) + " /NM " +
                         fdf_string(reply.id) + " /IRT " + parent));
    }
    // The state gets neither a date nor a /NM; /IRT is what ties it to its comment.
    if (const auto status = record.thread.status) {
      annotations.push_back(annotation(
          placement, "/Contents " + fdf_string(review_status_text(*status, record.thread.status_by)) +
                         fdf_author_date_entries(record.thread.status_by, std::nullopt) +
                         " /IRT " + parent + " /State " + fdf_string(review_state_name(*status)) +
                         " /StateModel (Review)"));
    }
  }
  std::string references;
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    if (i > 0) references += ' ';
    references += std::to_string(i + 2) + " 0 R";
  }
  std::string out = "%FDF-1.2\n1 0 obj\n<< /FDF << /Annots [" + references + "]";
  if (!document_name.empty()) out += " /F " + fdf_string(document_name);
  out += " >> >>\nendobj\n";
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    out += std::to_string(i + 2) + " 0 obj\n" + annotations[i] + "\nendobj\n";
  }
  return out + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

}  // namespace pdfedit::comments
