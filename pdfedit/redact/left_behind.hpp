#pragma once

// What still holds a redacted page's words after the page itself is replaced by its picture:
// form fields whose widgets were on it, notes pointing at annotations that
// went, resource dictionaries the other pages share, and copies of the words in bookmarks,
// the document information, notes, layer and destination names, page labels, the XMP
// packets, the XFA form data and scripts.

#include <functional>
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
void drop_xfa(QPDF& pdf, bool fields_dropped, Redacted& redacted,
              std::vector<std::string>& removed);

// JavaScript actions whose script holds a redacted word, and actions whose web address or file
// name holds one (document scripts, the open action, the document's, pages', fields' and
// annotations' additional actions and link actions, with their /Next chains) are removed.
void drop_scripts(QPDF& pdf, Redacted& redacted, std::vector<std::string>& removed);

// A kept note's reply and pop-up links to annotations that went.
void unlink_dropped(QPDFObjectHandle note, const ObjectSet& dropped);

// The resource dictionaries of a page about to be redacted that other pages may share.
void note_shared_resources(QPDFObjectHandle page, ObjectSet& shared);

// Pages not redacted that share one of `shared` keep only the resources their content uses,
// each page its own copy, so a dictionary they shared with a redacted page no longer holds
// that page's pictures or fonts. Inherited resources must have been pushed down to the pages
// first.
void trim_resources_of_other_pages(QPDF& pdf, const ObjectSet& redacted_pages,
                                   const ObjectSet& shared);

// Replaces the redacted phrases in the strings of `object` and of the direct dictionaries and
// arrays it holds; addresses and file names that hold one become "[redacted]".
void replace_in_direct_strings(QPDFObjectHandle object, Redacted& redacted);

// Whether an annotation's appearance shows a redacted phrase, as decoded through its fonts.
using FaceHolds = std::function<bool(QPDFObjectHandle annotation)>;

// Replaces the redacted phrases in every string of every object the file keeps (outline
// titles and their actions, /Info, the annotations' and fields' texts, layer names, page
// labels, structure elements, private keys) and the names of named destinations (and what goes
// to them); web addresses and file names that hold one with its separators dropped become
// "[redacted]". Removes XMP packets, rich texts and annotation faces that hold one. What holds
// none is left as it was.
void replace_copies(QPDF& pdf, Redacted& redacted, const FaceHolds& face_holds);

}  // namespace pdfedit::redact
