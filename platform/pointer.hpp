#pragma once

// How the desktop reads the pointer: the longest pause between the two presses of a double
// click, as the user set it for every program.

#include <chrono>
#include <optional>

namespace platform {

// What GTK takes when nothing is set.
inline constexpr std::chrono::milliseconds kDefaultDoubleClickTime{400};

// The desktop's setting (GNOME's "double-click", read through GSettings when its schema is
// installed); none when there is no such setting.
std::optional<std::chrono::milliseconds> desktop_double_click_setting();

// The setting kept within 100 ms to 2 s, or GTK's default without one.
std::chrono::milliseconds double_click_time(std::optional<std::chrono::milliseconds> setting);

}  // namespace platform
