#pragma once

// What still holds a redacted page's words after the page itself is replaced by its picture:
// form fields whose widgets were on it, notes pointing at annotations that
// went, resource dictionaries the other pages share, and copies of the words in bookmarks,
// the document information, notes, layer and destination names, page labels, the XMP
// packets, the XFA form data and scripts.

#include <set>
#include <string>
#include <vector>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdfedit/redact/redacted_words.hpp"

class QPDF;

namespace pdfedit::redact {

using ObjectSet = std::set<QPDFObjGen>;

// Drops from /AcroForm /Fields, and from its calculation order, every field whose widgets were
// all among `widgets`, however deep under its parents; a field keeps its widgets elsewhere.
// True when a field went.
bool drop_fields_of_widgets(QPDF& pdf, const ObjectSet& widgets);

// The XFA form (/AcroForm /XFA) repeats every field's value in its data packet: it goes when a
// field went or when a packet holds a redacted word. Sentences for what was removed are added
// to `removed`.
void drop_xfa(QPDF& pdf, bool fields_dropped, const WordSet& redacted,
              std::vector<std::string>& removed);

// JavaScript actions whose script holds a redacted word, and actions whose web address or file
// name holds one (document scripts, the open action, the document's, pages', fields' and
// annotations' additional actions and link actions, with their /Next chains) are removed.
void drop_scripts(QPDF& pdf, const WordSet& redacted, std::vector<std::string>& removed);

// A kept note's reply and pop-up links to annotations that went.
void unlink_dropped(QPDFObjectHandle note, const ObjectSet& dropped);

// Pages not redacted keep only the resources their content uses, each page its own copy, so
// a dictionary they shared with a redacted page no longer holds that page's pictures or fonts.
// Inherited resources must have been pushed down to the pages first.
void trim_resources_of_other_pages(QPDF& pdf, const ObjectSet& redacted_pages);

// Replaces the redacted words in outline titles, /Info, the annotations' texts, the fields'
// values and tool tips, the names of layers and named destinations (and what goes to them),
// page-label prefixes, article threads and structure elements' alternate texts; removes XMP
// packets and hidden annotation faces that hold one.
void replace_copies(QPDF& pdf, const std::vector<QPDFObjectHandle>& kept_notes,
                    const WordSet& redacted);

}  // namespace pdfedit::redact
