#pragma once

#include <vector>

namespace pdfedit {

// The pages as MuPDF found them in a file, so that qpdf's reading of the program's own items
// need not walk the page tree again: each page's object in page order, and whether anything on
// it may be one of ours (a note, a pop-up, a link in /Annots, a described stream in /Contents).
// A page said to hold nothing is not read at all, so the flag must err on the side of true.
struct PageSurvey {
  struct Page {
    int number = 0;
    int generation = 0;
    bool may_hold_items = true;
  };
  std::vector<Page> pages;
};

}  // namespace pdfedit
