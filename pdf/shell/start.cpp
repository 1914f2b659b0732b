#include "pdf/shell/start.hpp"

#include <GLFW/glfw3.h>

namespace pdf::shell {

int start(int, char**) {
  glfwGetVersionString();
  return 0;
}

}  // namespace pdf::shell
