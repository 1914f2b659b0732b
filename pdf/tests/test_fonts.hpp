#pragma once

// Fontconfig limited to the fonts the tests install (fonts-dejavu-core, fonts-liberation,
// fonts-wqy-microhei), with its cache in a folder of its own.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/temp_dir.hpp"
#include "pdf/shell/font_fallback.hpp"
#include "pdfedit/testing/tools.hpp"

namespace font_testing {

class TestFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_.emplace("corvel-fonts").path();
    std::ofstream(folder_ / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                             "<dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                                             "<dir>/usr/share/fonts/truetype/liberation</dir>\n"
                                             "<dir>/usr/share/fonts/truetype/wqy</dir>\n";
    for (const std::string& dir : extra_dirs_)
      std::ofstream(folder_ / "fonts.conf", std::ios::app) << "<dir>" << dir << "</dir>\n";
    std::ofstream(folder_ / "fonts.conf", std::ios::app)
        << "<cachedir>" << (folder_ / "cache").string() << "</cachedir>\n</fontconfig>\n";
    const char* before = getenv("FONTCONFIG_FILE");
    if (before) previous_ = before;
    setenv("FONTCONFIG_FILE", (folder_ / "fonts.conf").c_str(), 1);
    pdf::shell::use_system_fonts_for_resolver(nullptr);
  }
  void TearDown() override {
    if (previous_) {
      setenv("FONTCONFIG_FILE", previous_->c_str(), 1);
    } else {
      unsetenv("FONTCONFIG_FILE");
    }
    pdf::shell::use_system_fonts_for_resolver(nullptr);
    dir_.reset();
  }

  // Every family name `fc-list : family` gives under this configuration, those beginning
  // with "." left out.
  std::set<std::string> fc_list_families() {
    const std::string out =
        pdfedit::testing::program_output({"/bin/sh", "-c",
                                          "FONTCONFIG_FILE='" + (folder_ / "fonts.conf").string() +
                                              "' fc-list : family 2>/dev/null"});
    std::set<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream parts(line);
      for (std::string name; std::getline(parts, name, ',');)
        if (!name.empty() && name[0] != '.') names.insert(name);
    }
    return names;
  }

  std::optional<base::testing::TempDir> dir_;
  std::filesystem::path folder_;
  std::optional<std::string> previous_;
  std::vector<std::string> extra_dirs_;  // set before SetUp runs
};

// With fonts-urw-base35 too: families without a Regular face, each in OpenType and in Type 1
// files that nothing can be embedded from.
class TestFontsWithUrw : public TestFonts {
 protected:
  void SetUp() override {
    extra_dirs_ = {"/usr/share/fonts/type1/urw-base35", "/usr/share/fonts/opentype/urw-base35"};
    TestFonts::SetUp();
  }
};

}  // namespace font_testing
