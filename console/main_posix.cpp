// Arguments are UTF-8, as the locale of any current Linux system has them. Bytes that are not would be
// turned into other characters, and a file name into the name of another file: they are refused.
#include <unistd.h>

#include <string>
#include <vector>

#include "console.h"
#include "terminal_text.h"
#include "utf8.h"

int main(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) {
    if (!IsValidUtf8(argv[i])) {
      const std::string message =
          "mvhwid: argument " + std::to_string(i) + " is not valid UTF-8: '" + ShownText(argv[i]) + "'\n";
      (void)!::write(STDERR_FILENO, message.data(), message.size());
      return kExitUsage;
    }
    arguments.push_back(Utf8ToUtf16(argv[i]));
  }
  return RunConsole(arguments, MakeConsolePlatform());
}
