/*
 * Hands each command-line argument's bytes, as both fields, to RunChecker.
 */
#include <vector>

#include "checker.h"

int main(int argc, char** argv) {
  std::vector<Argument> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back({argv[i], argv[i]});
  return RunChecker(arguments);
}
