#pragma once

// The operators of a page's existing content, read by a scanner of its words that skips
// strings, names, comments and dictionaries: how its q and Q pair up, so that what a save draws
// around it is wrapped in states of its own, and where its text objects begin. Content with an
// inline image goes to qpdf's tokenizer, which knows where the image's data ends.
//
// "q 1 0 0 1 9 9 cm (Q) Tj Q Q" holds one q and two Q (the one in the string is a word of
// text): one restore too many.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

namespace pdfedit::save {

// How unbalanced the old content's q/Q are: Q with no q open, and q left open at the end.
struct StateBalance {
  std::uint32_t extra_restores = 0;
  std::uint32_t open_saves = 0;
  bool operator==(const StateBalance&) const = default;
};

// Streams that cannot be decoded draw nothing, so they count for nothing.
StateBalance graphics_state_balance(const std::vector<QPDFObjectHandle>& streams);

// Each operator and operand word of decoded content, with where it ends; false, having
// stopped there, at an inline image's ID.
bool scan_content_words(std::span<const std::uint8_t> content,
                        const std::function<void(std::string_view word, std::size_t end)>& word);

// Counts the words of decoded content into `balance`; false, with `balance` as it was, when
// the content holds an inline image.
bool scan_state_words(std::span<const std::uint8_t> content, StateBalance& balance);

}  // namespace pdfedit::save
