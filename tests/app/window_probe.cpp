// Starts a window program under Wine and reports on it, for scripts rather than tests:
//   window_probe show TOOL.exe SHOT.bmp     prints the HWID the tool shows, saves a screenshot, closes it
//   window_probe bench TOOL.exe BARE.exe N  median time from process start to a visible window, N runs each
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool_driver_win.h"

namespace {

using namespace std::chrono_literals;

// Each byte becomes one UTF-16 code unit, so ASCII arguments pass through unchanged.
std::wstring Widen(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  // Anything outside ASCII prints as '?', for example "é" prints as "?".
  for (const wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

// With no separator, find_last_of gives npos, and npos + 1 wraps to 0, so "tool.exe" comes back
// whole.
std::wstring BaseName(const std::wstring& path) { return path.substr(path.find_last_of(L"/\\") + 1); }

int Show(const std::wstring& exe, const std::wstring& shot) {
  // The Wine setting is keyed by the exe's base name and must exist before the process starts.
  tool_driver::LetWineDrawTheFrame(BaseName(exe).c_str());
  const tool_driver::StartedProgram tool = tool_driver::StartProgram(exe);
  if (tool.process == nullptr) {
    std::fprintf(stderr, "could not start %s\n", Narrow(exe).c_str());
    return 1;
  }
  HWND window = tool_driver::WaitForVisibleWindow(tool.processId, L"HWID_Tool", 30s);
  if (window == nullptr) {
    std::fprintf(stderr, "no window appeared\n");
    TerminateProcess(tool.process.get(), 1);
    return 1;
  }
  // Half a second lets the window finish drawing before its text is read and its screen pixels are
  // copied.
  Sleep(500);  // let it paint
  std::printf("Window: %s\n", Narrow(tool_driver::ReadText(window)).c_str());
  std::printf("HWID:   %s\n", Narrow(tool_driver::ReadText(GetDlgItem(window, 1001))).c_str());
  const bool saved = tool_driver::SaveScreenshotBmp(window, shot);
  // Starts at 1 so a window that does not close in time still reports a failing exit code.
  DWORD exitCode = 1;
  const bool closed = tool_driver::CloseAndWait(window, tool.process.get(), exitCode);
  std::printf("Closed: %s, exit code %lu\n", closed ? "yes" : "no", exitCode);
  // Success needs all three: the screenshot was saved, the tool closed, and it exited with 0.
  return saved && closed && exitCode == 0 ? 0 : 1;
}

// Milliseconds from CreateProcessW to the program's first visible top-level window; -1 if none came.
double TimeToVisibleWindow(const std::wstring& exe) {
  // The clock starts before CreateProcessW, so process creation counts toward the measured time.
  const auto start = std::chrono::steady_clock::now();
  const tool_driver::StartedProgram program = tool_driver::StartProgram(exe);
  if (program.process == nullptr) return -1;
  // Any class and a 1 ms poll, because the bare program's window class is unknown and a coarser
  // poll would blur the timing.
  HWND window = tool_driver::WaitForVisibleWindow(program.processId, nullptr, 30s, 1ms);
  // Elapsed time is taken before closing, so shutdown is not counted.
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  DWORD exitCode = 0;
  if (window == nullptr || !tool_driver::CloseAndWait(window, program.process.get(), exitCode)) {
    TerminateProcess(program.process.get(), 1);
    return -1;
  }
  return elapsed.count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // For 3 sorted values the middle one is taken; for 4, the mean of the second and third. Bench
  // always passes at least one value.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Bench(const std::wstring& tool, const std::wstring& bare, int runs) {
  // The result of this warm-up run is thrown away.
  TimeToVisibleWindow(bare);  // the first start of a prefix pays for its own warm-up
  std::vector<double> toolTimes, bareTimes;
  for (int i = 0; i < runs; ++i) {
    // Tool and bare runs alternate so that drift in the machine's load affects both series alike.
    const double t = TimeToVisibleWindow(tool);
    const double b = TimeToVisibleWindow(bare);
    if (t < 0 || b < 0) {
      std::fprintf(stderr, "a window did not appear\n");
      return 1;
    }
    toolTimes.push_back(t);
    bareTimes.push_back(b);
  }
  const double toolMedian = Median(toolTimes);
  const double bareMedian = Median(bareTimes);
  std::printf("start to visible window, median of %d runs:\n", runs);
  std::printf("  tool  %8.1f ms  (min %.1f, max %.1f)\n", toolMedian,
              *std::min_element(toolTimes.begin(), toolTimes.end()),
              *std::max_element(toolTimes.begin(), toolTimes.end()));
  std::printf("  bare  %8.1f ms  (min %.1f, max %.1f)\n", bareMedian,
              *std::min_element(bareTimes.begin(), bareTimes.end()),
              *std::max_element(bareTimes.begin(), bareTimes.end()));
  // Above 1 means the tool takes longer than the bare program to show its window.
  std::printf("  ratio %8.2f\n", toolMedian / bareMedian);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "show" && argc == 4) return Show(Widen(argv[2]), Widen(argv[3]));
  // A run count that is not a number parses as 0 and is raised to 1 by std::max.
  if (mode == "bench" && argc == 5) return Bench(Widen(argv[2]), Widen(argv[3]), std::max(1, std::atoi(argv[4])));
  std::fprintf(stderr, "usage: %s show TOOL.exe SHOT.bmp | bench TOOL.exe BARE.exe RUNS\n", argc > 0 ? argv[0] : "");
  // Exit code 2 marks wrong usage, apart from the 1 returned when a run fails.
  return 2;
}
