// The double-click time taken from the desktop's setting.

#include "platform/pointer.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

using std::chrono::milliseconds;

TEST(DoubleClickTime, the_desktops_setting_within_bounds_or_gtks_default) {
  struct Case {
    std::optional<milliseconds> setting;
    milliseconds taken;
  };
  const Case cases[] = {
      {std::nullopt, milliseconds(400)},      {milliseconds(250), milliseconds(250)},
      {milliseconds(900), milliseconds(900)}, {milliseconds(0), milliseconds(100)},
      {milliseconds(-5), milliseconds(100)},  {milliseconds(60000), milliseconds(2000)}};
  for (const Case& c : cases) EXPECT_EQ(double_click_time(c.setting), c.taken);
  // Whatever this machine has, asking never fails.
  (void)desktop_double_click_setting();
}

}  // namespace
}  // namespace platform
