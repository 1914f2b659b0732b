#include "ui/toolkit.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(Toolkit, the_linked_gui_toolkit_is_the_expected_release) {
  EXPECT_EQ(std::string(ui::toolkit_version()), "1.86");
}
