#pragma once

// Small PDFs built in memory with qpdf, for tests across the libraries.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/page_entry.hpp"

class QPDF;

namespace pdfedit::testing {

struct TestAnnotation {
  std::string subtype = "Text";
  double x0 = 50, y0 = 50, x1 = 100, y1 = 100;
  std::string contents;
  // For /Link: the page (0-based) a /GoTo action on it points at; -1 for none.
  int link_to_page = -1;
};

struct TestPage {
  double width = 612;
  double height = 792;
  int rotate = 0;
  // Written in 12-point Helvetica, one line per '\n', from the top left.
  std::string text;
  std::vector<TestAnnotation> annotations;
};

// Aborts the test (ADD_FAILURE and empty bytes) if qpdf refuses.
base::Bytes build_pdf(const std::vector<TestPage>& pages);
base::SharedBytes build_shared_pdf(const std::vector<TestPage>& pages);

// The first `count` pages of a file in their own order, with page keys counted from 1.
std::vector<PageEntry> pages_in_order(std::uint64_t count);

// A value typed into the real form field of this full name, at size 11.
FormField typed_value(const std::string& acro_name, const std::string& value);

// `count` Letter pages, each saying "Page N".
std::vector<TestPage> numbered_pages(int count);
// One page under `annotations` annotations, a third each notes, links to the page and squares,
// laid out in rows of 128: the page of many annotations that saves and opens are tried on.
TestPage crowded_page(int annotations);

// A file of these objects as written, numbered from 1, with a cross-reference table whose
// offsets are `shift` bytes off; object 1 is the root unless `trailer` (its keys) says
// otherwise. For trees and damage that a writer would mend.
base::Bytes file_of_objects(const std::vector<std::string>& objects, std::string trailer = {},
                            std::size_t shift = 0);

// Two pages under a chain of `levels` page-tree nodes, whose top node gives them a 300 by 500
// box turned a quarter; a bookmark "Deep" leads to the second. Objects for `file_of_objects`.
std::vector<std::string> deep_page_tree(int levels);

// Writes a document built or changed by a test; empty bytes (and a test failure) on error.
base::Bytes write_test_pdf(QPDF& pdf);
// Parses bytes for a test to inspect or change; a document of no pages (and a test failure)
// on error.
std::shared_ptr<QPDF> parse_test_pdf(std::span<const std::uint8_t> bytes);

}  // namespace pdfedit::testing
