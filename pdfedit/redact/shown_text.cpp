/*
 * Turns what page content or an annotation's faces draw into UTF-8 text by running them through
 * MuPDF's structured text device. Both entry points hand collect a callback that draws into a
 * device; collect owns that device and its text page, and append_text copies the characters to the
 * caller's string. MuPDF errors end here, so the caller gets the text gathered before a failure
 * instead of an exception.
 */
#include "pdfedit/redact/shown_text.hpp"

#include "pdfedit/redact/page_picture.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace pdfedit::redact {

namespace {

// Lines apart, so that the last word of one line and the first of the next stay two words.
void append_text(fz_context* ctx, fz_stext_page* page, std::string& out) {
  for (fz_stext_block* block = page->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
      for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
        char utf8[8];
        const int n = fz_runetochar(utf8, ch->c);
        out.append(utf8, static_cast<std::size_t>(n));
      }
      out += '\n';
    }
  }
  (void)ctx;
}

// Runs `run` into a text device and appends what it showed; nothing when MuPDF fails.
template <class Run>
void collect(fz_context* ctx, std::string& out, Run run) {
  fz_stext_page* page = nullptr;
  fz_device* dev = nullptr;
  // MuPDF's errors jump out of the try block, so without fz_var the cleanup could see stale values
  // of these two pointers.
  fz_var(page);
  fz_var(dev);
  fz_try(ctx) {
    page = fz_new_stext_page(ctx, fz_infinite_rect);
    fz_stext_options options{};
    dev = fz_new_stext_device(ctx, page, &options);
    run(dev);
    // Closing lets the device finish its last text, so it has to come before the page is read.
    fz_close_device(ctx, dev);
    append_text(ctx, page, out);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_stext_page(ctx, page);
  }
  // Reading the page is the last step of the try, so a run that fails adds none of its own text,
  // while earlier runs stay in `out`.
  fz_catch(ctx) {}
}

void run_form(fz_context* ctx, pdf_document* doc, pdf_obj* form, fz_device* dev) {
  pdf_processor* proc = nullptr;
  fz_var(proc);
  fz_try(ctx) {
    // No usage: every optional content group counts as on.
    proc = pdf_new_run_processor(ctx, dev, fz_identity, nullptr, nullptr, nullptr, nullptr);
    pdf_process_contents(ctx, proc, doc, pdf_dict_get(ctx, form, PDF_NAME(Resources)), form,
                         nullptr);
    pdf_close_processor(ctx, proc);
  }
  fz_always(ctx) { pdf_drop_processor(ctx, proc); }
  // The processor is freed here, but the error goes on to collect, which still has its device and
  // page to drop.
  fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace

std::string content_text(const mupdf::Document& pdf, int index, bool every_layer) {
  std::string out;
  fz_context* ctx = pdf.context().get();
  pdf_document* doc = pdf_specifics(ctx, pdf.get());
  if (!doc || index < 0 || index >= pdf.page_count() || page_over_budget(pdf, index)) return out;
  pdf_page* page = nullptr;
  fz_var(page);
  fz_try(ctx) {
    page = pdf_load_page(ctx, doc, index);
    collect(ctx, out, [&](fz_device* dev) {
      pdf_run_page_contents_with_usage(ctx, page, dev, fz_identity,
                                       every_layer ? nullptr : "View", nullptr);
    });
  }
  fz_always(ctx) { fz_drop_page(ctx, reinterpret_cast<fz_page*>(page)); }
  fz_catch(ctx) {}
  return out;
}

std::string appearance_text(const mupdf::Document& pdf, int number) {
  std::string out;
  fz_context* ctx = pdf.context().get();
  pdf_document* doc = pdf_specifics(ctx, pdf.get());
  if (!doc || number <= 0) return out;
  pdf_obj* annot = nullptr;
  fz_var(annot);
  fz_try(ctx) {
    // This is the one owned reference; the dictionaries and streams found below are borrowed from
    // it and need no drop.
    annot = pdf_load_object(ctx, doc, number);
    pdf_obj* appearance = pdf_dict_get(ctx, annot, PDF_NAME(AP));
    for (pdf_obj* kind : {PDF_NAME(N), PDF_NAME(R), PDF_NAME(D)}) {
      pdf_obj* face = pdf_dict_get(ctx, appearance, kind);
      // A face is either one stream or a dictionary of states, such as /Off and /Yes for a check
      // box. The stream test comes first because a stream has a dictionary too, whose entries
      // would be taken for states. A missing face has no entries and adds nothing.
      if (pdf_is_stream(ctx, face)) {
        collect(ctx, out, [&](fz_device* dev) { run_form(ctx, doc, face, dev); });
        continue;
      }
      const int states = pdf_dict_len(ctx, face);
      for (int i = 0; i < states; ++i) {
        pdf_obj* each = pdf_dict_get_val(ctx, face, i);
        if (pdf_is_stream(ctx, each))
          collect(ctx, out, [&](fz_device* dev) { run_form(ctx, doc, each, dev); });
      }
    }
  }
  fz_always(ctx) { pdf_drop_obj(ctx, annot); }
  fz_catch(ctx) {}
  return out;
}

}  // namespace pdfedit::redact
