/*
 * Hands each argument after the program's name, as both its text and its path, to the licence
 * tool.
 */
#include <vector>

#include "licence_tool.h"

int main(int argc, char** argv) {
  std::vector<Argument> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back({argv[i], argv[i]});
  return RunLicenceTool(arguments, MakeLicenceToolSystem());
}
