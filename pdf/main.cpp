#include "pdf/shell/start.hpp"

int main(int argc, char** argv) { return pdf::shell::start(argc, argv); }
