/*
 * Asks a three-button question in a message box and turns the index of the pressed button into an
 * answer.
 */
#include "pdf/frame/native_question.hpp"

namespace pdf::frame {

state::QuestionAnswer ask_with_native_dialog(platform::Dialogs& dialogs, const std::string& title,
                                             const std::string& text, const std::string& confirm) {
  platform::MessageRequest question;
  question.level = platform::MessageLevel::info;
  question.title = title;
  question.text = text;
  question.buttons = {confirm, "Do not ask again", "Cancel"};
  const std::optional<std::size_t> pressed = dialogs.message(question);
  // An empty result equals neither index, so it falls through to the last return, which marks it.
  if (pressed == 0) return {true, false};
  if (pressed == 1) return {true, true};
  return {false, false, !pressed};
}

}  // namespace pdf::frame
