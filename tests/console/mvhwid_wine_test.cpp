// mvhwid.exe and the window program side by side under Wine, on the prefix's real registry, firmware
// table and CPU: the same HWID from both for the machine's own values and for MachineGuid variants set
// with reg.exe, a report that changes for exactly the component changed, and the same export file.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tool_driver_win.h"
#include "support/machine_values_win.h"

using namespace std::chrono_literals;

namespace {

// The exit code starts at ~0u, so a run whose pipes or process could not be created, or that did
// not finish in time, never reads as a successful 0.
struct Captured {
  DWORD code = ~0u;
  std::string out;
  std::string err;
};

// Appends chunks until ReadFile fails or returns zero bytes; that is end of file for a file
// handle, and for a pipe it happens once every write end is closed.
std::string ReadAll(HANDLE pipe) {
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

// Runs mvhwid.exe with its output streams on pipes, as a script would.
Captured RunMvhwid(const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  Captured captured;
  // If pipe creation fails, the result comes back with empty output and the ~0u exit code.
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) return captured;
  // Only the write ends are meant for the child; marking the read ends non-inheritable keeps the
  // child from holding them.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  // The empty wide literal joined with the macro's literal makes the whole path a wide string.
  const std::wstring exe = tool_driver::ToWindowsPath(L"" HWID_MVHWID_EXE);
  // The executable is quoted so a path with spaces parses as one argument; the arguments are
  // appended as given, so callers quote their own values.
  std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, nullptr, &startup, &process);
  // The parent must drop its copies of the write ends, or ReadAll would never see end of stream
  // after the child exits.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (started) {
    // Standard output is drained to its end before standard error is read.
    captured.out = ReadAll(outRead);
    captured.err = ReadAll(errRead);
    // The wait is capped at 60 seconds; on timeout the exit code stays ~0u.
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
      GetExitCodeProcess(process.hProcess, &captured.code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return captured;
}

nlohmann::json Report() {
  const Captured run = RunMvhwid(L"report");
  // EXPECT rather than ASSERT because the function returns a value; a failure is recorded and the
  // caller still gets the parsed result.
  EXPECT_EQ(run.code, 0u) << run.err;
  // With exceptions off, malformed output yields a discarded value instead of throwing, which the
  // next check reports along with the raw text.
  nlohmann::json report = nlohmann::json::parse(run.out, nullptr, false);
  EXPECT_FALSE(report.is_discarded()) << run.out;
  return report;
}

// The window program started as a person would; what its HWID field shows, then closed.
std::string WindowHwid() {
  tool_driver::StartedProgram tool = tool_driver::StartProgram(L"" HWID_TOOL_EXE);
  // These marker strings can never equal a hex digest, so the caller's comparison fails and shows
  // which step went wrong.
  if (tool.process == nullptr) return "(not started)";
  const HWND window = tool_driver::WaitForVisibleWindow(tool.processId, L"HWID_Tool", 20s);
  if (window == nullptr) {
    TerminateProcess(tool.process.get(), 1);
    return "(no window)";
  }
  const std::wstring shown = tool_driver::ReadText(GetDlgItem(window, 1001));
  DWORD exitCode = 0;
  // A window that does not close and exit in time is terminated, so no instance lingers into the
  // next case.
  if (!tool_driver::CloseAndWait(window, tool.process.get(), exitCode)) TerminateProcess(tool.process.get(), 1);
  // Each wide character is narrowed to one char, which holds for the hex digits expected here.
  return std::string(shown.begin(), shown.end());
}

// ---- The same HWID everywhere, for each MachineGuid ----------------------------------------------

struct GuidCase {
  // Used as the parameterised test's name suffix by the generator passed to
  // INSTANTIATE_TEST_SUITE_P.
  const char* name;
  std::wstring regArguments;  // empty: the prefix's own value
  // The GUID component state the report must give for this case.
  const char* state;
  const char* normalisedGuid;  // null: the value as read, trimmed
};

class SameHwid : public testing::TestWithParam<GuidCase> {
 protected:
  // Runs once before any case, so the saved GUID and the baseline report reflect the prefix before
  // reg.exe touches it.
  static void SetUpTestSuite() {
    original_ = test_support::IndependentMachineGuid();
    baseline_ = Report();
  }
  // Writes the saved GUID back as REG_SZ, which also recreates the value after the Missing case
  // deletes it.
  static void TearDownTestSuite() {
    // Leave the prefix's GUID as it was for the tests that run after this program.
    test_support::RunReg(test_support::RegAddMachineGuid(L"REG_SZ", std::wstring(original_.begin(), original_.end())));
  }
  static inline std::string original_;
  static inline nlohmann::json baseline_;
};

TEST_P(SameHwid, FromMvhwidItsReportAndTheWindow) {
  // An empty argument string means the case runs on the registry as it stands.
  if (!GetParam().regArguments.empty()) {
    ASSERT_EQ(test_support::RunReg(GetParam().regArguments), 0u);
  }
  const Captured plain = RunMvhwid(L"");
  ASSERT_EQ(plain.code, 0u) << plain.err;
  EXPECT_EQ(plain.err, "");
  // Where no normalised GUID is given, the expected HWID is computed independently from the
  // machine's values; otherwise the hashed input is rebuilt from the given GUID text, the firmware
  // UUID, the CPU brand and a fixed suffix.
  const std::string expected = GetParam().normalisedGuid == nullptr
                                   ? test_support::IndependentMachineHwid()
                                   : Sha256Hex("GUID=" + std::string(GetParam().normalisedGuid) +
                                               ";SYSUUID=" + test_support::IndependentSystemUuid() +
                                               ";CPU=" + test_support::IndependentCpuBrand() + "|QUVRA-T6083-PLMB");
  // Run without arguments, mvhwid prints only the HWID followed by one newline.
  EXPECT_EQ(plain.out, expected + "\n");
  const nlohmann::json report = Report();
  EXPECT_EQ(report["hwid"], expected);
  EXPECT_EQ(WindowHwid(), expected);

  // Only the GUID was touched: the other components stand as they were, digests included.
  EXPECT_EQ(report["components"]["GUID"]["state"], GetParam().state);
  EXPECT_EQ(report["components"]["SYSUUID"], baseline_["components"]["SYSUUID"]);
  EXPECT_EQ(report["components"]["CPU"], baseline_["components"]["CPU"]);
  // A case that rewrote the GUID must change both the GUID digest and the HWID relative to the
  // baseline, and the untouched case must leave both equal.
  const bool changed = !GetParam().regArguments.empty();
  EXPECT_EQ(report["components"]["GUID"]["digest"] != baseline_["components"]["GUID"]["digest"], changed);
  EXPECT_EQ(report["hwid"] != baseline_["hwid"], changed);
}

// The lambda turns each case's name into the test name, for example Guids/SameHwid.Placeholder.
INSTANTIATE_TEST_SUITE_P(
    Guids, SameHwid,
    testing::Values(GuidCase{"OwnValues", L"", "read", nullptr},
                    GuidCase{"BracesAndUpperCase",
                             test_support::RegAddMachineGuid(L"REG_SZ", L"{6F1C2A7E-3B4D-4E5F-8A9B-0C1D2E3F4A5B}"),
                             "read", nullptr},
                    GuidCase{"Placeholder", test_support::RegAddMachineGuid(L"REG_SZ", L"To Be Filled By O.E.M."),
                             "placeholder", "NA"},
                    GuidCase{"Missing", L"delete \"HKLM\\SOFTWARE\\Microsoft\\Cryptography\" /v MachineGuid /f",
                             "missing", "NA"}),
    [](const testing::TestParamInfo<GuidCase>& p) { return std::string(p.param.name); });

TEST(MvhwidReport, SaysWhatTheFirmwareAndTheSystemSay) {
  const nlohmann::json report = Report();
  const std::string uuid = test_support::IndependentSystemUuid();
  // The state is missing exactly when the independent reading of the firmware UUID gives NA.
  EXPECT_EQ(report["components"]["SYSUUID"]["state"], uuid == "NA" ? "missing" : "read");
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  const auto rtlGetVersion = reinterpret_cast<RtlGetVersion>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  ASSERT_NE(rtlGetVersion, nullptr);
  rtlGetVersion(&version);
  EXPECT_EQ(report["windows"], "Windows " + std::to_string(version.dwMajorVersion) + "." +
                                   std::to_string(version.dwMinorVersion) + " build " +
                                   std::to_string(version.dwBuildNumber));
  // Only the type is checked, since whether a hypervisor is present depends on the host.
  EXPECT_TRUE(report["hypervisor"]["present"].is_boolean());
}

// ---- The same file as the window's Export ---------------------------------------------------

std::wstring TestFolder() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // The process id in the folder name keeps concurrent runs apart; a folder that already exists is
  // simply reused.
  const std::wstring folder = std::wstring(temp) + L"mvhwid-export-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

std::string ReadBytes(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // The marker makes later comparisons fail with a readable message instead of comparing two empty
  // strings.
  if (file == INVALID_HANDLE_VALUE) return "(missing)";
  const std::string bytes = ReadAll(file);
  CloseHandle(file);
  return bytes;
}

// Cuts from the last Created= to the end; if none is found, rfind gives npos and substr returns
// the whole string.
std::string WithoutCreatedLine(const std::string& bytes) { return bytes.substr(0, bytes.rfind("Created=")); }

// Types the values into the window, picks the product row, exports through its save dialog.
bool ExportFromWindow(const std::wstring& path, const std::wstring& name, const std::wstring& email,
                      const std::wstring& phone, int productRow) {
  tool_driver::StartedProgram tool = tool_driver::StartProgram(L"" HWID_TOOL_EXE);
  const HWND window = tool_driver::WaitForVisibleWindow(tool.processId, L"HWID_Tool", 20s);
  if (window == nullptr) return false;
  const auto set = [window](int id, const std::wstring& text) {
    SendMessageW(GetDlgItem(window, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  };
  set(1003, name);
  set(1004, email);
  set(1005, phone);
  // Selects the product row by index in control 1002.
  SendMessageW(GetDlgItem(window, 1002), CB_SETCURSEL, static_cast<WPARAM>(productRow), 0);
  // Posted rather than sent because the click opens a modal save dialog, and SendMessageW would
  // not return until that dialog closed.
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(2003, BN_CLICKED), 0);
  const HWND dialog = tool_driver::WaitForWindow([window] { return tool_driver::OwnedDialog(window); }, 30s);
  bool saved = false;
  if (dialog != nullptr) {
    SendMessageW(tool_driver::FileNameEdit(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    if (tool_driver::WaitUntilGone(dialog, 20s)) {
      // After the save dialog closes, the next window the main window owns must be the
      // confirmation box with the success text.
      const HWND box = tool_driver::WaitForWindow([window] { return tool_driver::OwnedDialog(window); }, 20s);
      saved = box != nullptr && tool_driver::MessageText(box) == L"HWID export saved.";
      if (box != nullptr) PostMessageW(box, WM_COMMAND, IDOK, 0);
      tool_driver::WaitUntilGone(box, 10s);
    }
  }
  DWORD exitCode = 0;
  if (!tool_driver::CloseAndWait(window, tool.process.get(), exitCode)) TerminateProcess(tool.process.get(), 1);
  return saved;
}

TEST(MvhwidExport, WritesTheWindowsFileButForTheCreatedLine) {
  const std::wstring folder = TestFolder();
  const std::wstring fromWindow = folder + L"\\window.mvhwid";
  // Non-ASCII characters in the console's output path exercise wide-path handling.
  const std::wstring fromConsole = folder + L"\\M\u00fcller \u65e5\u672c.mvhwid";
  // The name ends in a character outside the Basic Multilingual Plane, so it travels as a
  // surrogate pair.
  const std::wstring name = L"J\u00fcrgen M\u00fcller \U0001F697";
  const std::wstring email = L"j.mueller@example.de";
  // Leading and trailing spaces, plus signs in the value, check that both programs handle the
  // phone the same way; it is quoted on the command line, but the email is not.
  const std::wstring phone = L" -49 = 30 1234 ";
  // The comparison only holds if row 1 in the window is the product named in the console call.
  ASSERT_TRUE(ExportFromWindow(fromWindow, name, email, phone, 1));
  const Captured run =
      RunMvhwid(L"export --out \"" + fromConsole + L"\" --product \"ORV4820 J2534 PassThru\" --name \"" + name +
                L"\" --email " + email + L" --phone \"" + phone + L"\"");
  EXPECT_EQ(run.code, 0u) << run.err;
  // A successful export writes nothing to either stream.
  EXPECT_EQ(run.out + run.err, "");
  const std::string window = ReadBytes(fromWindow);
  const std::string console = ReadBytes(fromConsole);
  // The window's file must hold the typed name in UTF-8, on a line of its own, with CRLF endings.
  EXPECT_NE(window.find("\r\nName=J\xC3\xBCrgen M\xC3\xBCller \xF0\x9F\x9A\x97\r\n"), std::string::npos) << window;
  EXPECT_EQ(WithoutCreatedLine(console), WithoutCreatedLine(window));
  // Equal total sizes show that the two Created lines, cut off above, have the same length.
  EXPECT_EQ(console.size(), window.size()) << "a Created line of the same shape";
  DeleteFileW(fromWindow.c_str());
  DeleteFileW(fromConsole.c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
