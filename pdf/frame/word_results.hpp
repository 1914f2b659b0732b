#pragma once

// What becomes of a Word document the server made from the open PDF: saved where the user
// chooses, or written into the private "Corvel PDF to Word" folder and opened in Word.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "pdf/cloud/account.hpp"
#include "pdf/state/app.hpp"

namespace pdf::frame {

// `kind` is SaveAsWord (save it where the user chooses) or OpenInWord (open it in Word).
void take_word_result(state::App& app, state::ToolJobKind kind, cloud::ServerFile file);

// The name the server gave is not trusted with a place or a program: only its last part is
// kept, trailing white space is cut and a name that does not end in ".docx" (any case) gets it,
// so "../../x" and "x.desktop" stay Word documents in the folder they are written to.
std::string word_result_name(std::string_view name);

// The save dialog, proposing the server's name (else the document's made into a Word name), then
// the file there and the default program on it.
void save_word_result(state::App& app, const base::Bytes& bytes, std::string_view file_name);

// The file in the private temporary folder, then Word or, without it, the default program.
void open_word_result(state::App& app, const base::Bytes& bytes, std::string_view file_name);

}  // namespace pdf::frame
