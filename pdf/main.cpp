/*
 * Hands the command line to pdf::frame::start and returns its result.
 */
#include "pdf/frame/start.hpp"

int main(int argc, char** argv) { return pdf::frame::start(argc, argv); }
