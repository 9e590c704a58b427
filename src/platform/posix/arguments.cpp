#include "platform/arguments.h"

#include <algorithm>

// Arguments and names are bytes here, UTF-8 in any usual locale.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return {argv + std::min(argc, 1), argv + argc};
}
