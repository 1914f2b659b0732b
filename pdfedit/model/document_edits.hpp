#pragma once

// Document-wide edits, written at save: page stamps, crop, properties, bookmarks, page labels
// and the look of redaction boxes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdfedit/model/mark.hpp"

namespace pdfedit {

struct Bookmark {
  std::optional<std::uint64_t> target;  // page key; absent when it opens no page of this PDF
  std::string title;
  std::vector<Bookmark> children;
  std::optional<std::string> uri;  // kept so the writer can put a web-address action back
  bool operator==(const Bookmark&) const = default;
};

enum class PageLabelStyle : std::uint8_t {
  Decimal,
  UpperRoman,
  LowerRoman,
  UpperLetters,
  LowerLetters,
  PrefixOnly,
};

struct PageLabelRange {
  std::string prefix;
  std::uint64_t start = 0;  // 0-based position of the range's first page in the page order
  std::uint32_t first = 1;  // the number of that first page
  PageLabelStyle style = PageLabelStyle::Decimal;
  bool operator==(const PageLabelRange&) const = default;
};

struct DocInfo {
  std::string title;
  std::string author;
  std::string subject;
  std::string keywords;
  std::string language;
  bool operator==(const DocInfo&) const = default;
};

enum class PageScope : std::uint8_t { EveryPage, OddPages, EvenPages, ThesePages };

struct CropSettings {
  std::string pages;  // page list text, used for ThesePages
  float top = 0;      // margins in points, as the page is seen
  float right = 0;
  float bottom = 0;
  float left = 0;
  bool skip_first = false;
  PageScope scope = PageScope::EveryPage;
  bool operator==(const CropSettings&) const = default;
};

enum class StampPosition : std::uint8_t {
  TopLeft,
  TopCentre,
  TopRight,
  BottomLeft,
  BottomCentre,
  BottomRight,
};

struct PageNumbers {
  std::string wording = "Page {n} of {total}";
  std::uint32_t start = 1;
  bool cover_unnumbered = false;
  StampPosition position = StampPosition::BottomCentre;
  bool operator==(const PageNumbers&) const = default;
};

struct BatesNumbers {
  std::string prefix;
  std::uint64_t digits = 6;
  std::uint32_t start = 1;
  StampPosition position = StampPosition::BottomRight;
  bool operator==(const BatesNumbers&) const = default;
};

struct Watermark {
  std::string text = "DRAFT";
  std::optional<ImageData> picture;
  float size = 0.5f;
  float opacity = 0.18f;
  bool diagonal = true;
  bool operator==(const Watermark&) const = default;
};

struct HeaderFooter {
  // One template per StampPosition, in position order.
  std::array<std::string, 6> texts{"", "", "{file}", "", "Page {n} of {total}", ""};
  std::string pages;
  std::string date;
  std::string file;
  bool skip_first = false;
  PageScope scope = PageScope::EveryPage;
  bool operator==(const HeaderFooter&) const = default;
};

struct PageBackground {
  std::string pages;
  Color colour{1.0f, 0.98f, 0.9f};
  bool skip_first = false;
  PageScope scope = PageScope::EveryPage;
  bool operator==(const PageBackground&) const = default;
};

struct PageStampOptions {
  std::optional<PageNumbers> page_numbers;
  std::optional<BatesNumbers> bates;
  std::optional<Watermark> watermark;
  std::optional<HeaderFooter> header_footer;
  std::optional<PageBackground> background;
  bool operator==(const PageStampOptions&) const = default;
};

struct DocumentEdits {
  std::string redaction_label;
  std::uint8_t redaction_fill = 0;  // 0 black, 1 white
  PageStampOptions stamps;
  std::optional<CropSettings> crop;
  std::optional<DocInfo> info;
  std::optional<std::vector<Bookmark>> bookmarks;
  // An empty list is a setting too: it removes the file's labels at save.
  std::optional<std::vector<PageLabelRange>> page_labels;
  bool operator==(const DocumentEdits&) const = default;
};

inline DocumentEdits document_edits_clone(const DocumentEdits& edits) { return edits; }
inline bool document_edits_eq(const DocumentEdits& a, const DocumentEdits& b) { return a == b; }
inline bool doc_info_eq(const DocInfo& a, const DocInfo& b) { return a == b; }

}  // namespace pdfedit
