// Arguments are taken to be UTF-8, as the locale of any current Linux system has them.
#include <string>
#include <vector>

#include "console.h"
#include "export_file_reader.h"

int main(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8ToUtf16(argv[i]));
  return RunConsole(arguments, MakeConsolePlatform());
}
