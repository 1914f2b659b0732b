/*
 * Checks that GLFW links and answers a call for its version.
 */
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

TEST(Program, windowing_library_links) { EXPECT_NE(glfwGetVersionString(), nullptr); }
