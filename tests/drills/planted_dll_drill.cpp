// A download folder that plants DLLs: copies of a marker DLL under the names of every DLL the tool and
// its save dialog load that is not a Windows known DLL, beside the exe and in the current directory,
// with the native-first load order Windows uses for such names. The tool must load none of them.
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/tool_driver_win.h"
#include "drill_table.h"
#include "export/test_files_win.h"
#include "hwid_derivation.h"
#include "support/processes_win.h"

using namespace std::chrono_literals;

namespace {

constexpr int kCopyButton = 2002;
constexpr int kExportButton = 2003;

// Windows 10's KnownDLLs and the system DLLs they pull in: Windows maps these from its own section
// whatever lies beside a program. Wine's own drivers (wine*) have no Windows counterpart. Wine's user32
// imports version.dll and zlib1.dll, so they load while a process starts, before a program's first
// instruction; Windows' user32 imports neither. Wine's uxtheme delay-loads msimg32.dll through a
// path of the loader that ignores the process's restricted search (measured: a planted copy loads
// even then), and Windows' uxtheme does not. Those three names are left out.
const std::set<std::wstring> kNotPlantable = {
    L"advapi32.dll",  L"clbcatq.dll",   L"combase.dll",  L"comdlg32.dll", L"coml2.dll",      L"difxapi.dll",
    L"gdi32.dll",     L"gdiplus.dll",   L"imagehlp.dll", L"imm32.dll",    L"kernel32.dll",   L"msctf.dll",
    L"msvcrt.dll",    L"normaliz.dll",  L"nsi.dll",      L"ole32.dll",    L"oleaut32.dll",   L"psapi.dll",
    L"rpcrt4.dll",    L"sechost.dll",   L"setupapi.dll", L"shcore.dll",   L"shell32.dll",    L"shlwapi.dll",
    L"user32.dll",    L"wldap32.dll",   L"ws2_32.dll",   L"ntdll.dll",    L"kernelbase.dll", L"win32u.dll",
    L"gdi32full.dll", L"msvcp_win.dll", L"ucrtbase.dll", L"version.dll",  L"zlib1.dll",      L"msimg32.dll"};

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Paths for failure messages.
std::string Narrow(const std::wstring& text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
  utf8.pop_back();
  return utf8;
}

std::wstring FileNameOf(const std::wstring& path) { return path.substr(path.find_last_of(L"\\/") + 1); }
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

// Full paths of the modules another process has loaded, in lower case.
std::vector<std::wstring> LoadedModules(HANDLE process) {
  HMODULE modules[512] = {};
  DWORD bytes = 0;
  std::vector<std::wstring> paths;
  if (!EnumProcessModules(process, modules, sizeof modules, &bytes)) return paths;
  for (DWORD i = 0; i < std::min<DWORD>(bytes / sizeof(HMODULE), 512); ++i) {
    wchar_t path[MAX_PATH] = {};
    if (GetModuleFileNameExW(process, modules[i], path, MAX_PATH) != 0) paths.push_back(Lower(path));
  }
  return paths;
}

tool_driver::StartedProgram StartIn(const std::wstring& exe, const std::wstring& currentDirectory,
                                    const std::wstring& arguments = L"") {
  std::wstring commandLine = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  tool_driver::StartedProgram started;
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, currentDirectory.c_str(),
                      &startup, &info)) {
    return started;
  }
  CloseHandle(info.hThread);
  started.process.reset(info.hProcess);
  started.processId = info.dwProcessId;
  return started;
}

// A console program run to its end from its folder: its exit code, or ~0 when it did not end in time.
DWORD RunIn(const std::wstring& exe, const std::wstring& currentDirectory, const std::wstring& arguments) {
  const tool_driver::StartedProgram started = StartIn(exe, currentDirectory, arguments);
  DWORD exitCode = ~0u;
  if (started.process != nullptr && WaitForSingleObject(started.process.get(), 30000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(started.process.get(), &exitCode);
  }
  return exitCode;
}

void EndTool(const tool_driver::StartedProgram& tool, HWND window) {
  DWORD exitCode = 0;
  if (window == nullptr || !tool_driver::CloseAndWait(window, tool.process.get(), exitCode)) {
    TerminateProcess(tool.process.get(), 1);
    WaitForSingleObject(tool.process.get(), 10000);
  }
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, const void* lParam) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, message, wParam, reinterpret_cast<LPARAM>(lParam), SMTO_ABORTIFHUNG, 5000, &result);
  return static_cast<LRESULT>(result);
}

class PlantedDllDrill : public testing::Test {
 protected:
  void SetUp() override {
    root_ = export_test::MakeTestFolder(L"planted");
    programFolder_ = root_ + L"\\Downloads";
    currentFolder_ = root_ + L"\\current";
    exportFolder_ = root_ + L"\\export";
    for (const std::wstring& folder : {programFolder_, currentFolder_, exportFolder_}) {
      ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    }
    tool_ = programFolder_ + L"\\MorvaneHwidTool.exe";
    ASSERT_TRUE(CopyFileW(tool_driver::ToWindowsPath(L"" HWID_TOOL_EXE).c_str(), tool_.c_str(), TRUE));
  }
  void TearDown() override {
    for (const std::wstring& exe :
         {FileNameOf(tool_), std::wstring(L"static_bcrypt_probe.exe"), std::wstring(L"library_probe_dll.exe"),
          std::wstring(L"mvhwid.exe"), std::wstring(L"mvhwid-licence.exe")}) {
      RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Wine\\AppDefaults\\" + exe + L"\\DllOverrides").c_str());
    }
    export_test::RemoveFolder(root_);
  }

  // The tool from its download folder, with the dialog open: which DLLs it and the dialog load.
  std::set<std::wstring> DllsTheToolLoads() {
    std::set<std::wstring> names = {L"bcrypt.dll"};  // loaded and released while the HWID is computed
    const tool_driver::StartedProgram tool = StartIn(tool_, currentFolder_);
    const HWND window = tool_driver::WaitForVisibleWindow(tool.processId, L"HWID_Tool", 20s);
    if (window == nullptr) {
      ADD_FAILURE() << "no window";
      EndTool(tool, window);
      return names;
    }
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(kExportButton, BN_CLICKED), 0);
    const HWND dialog = tool_driver::WaitForWindow([window] { return tool_driver::OwnedDialog(window); }, 30s);
    EXPECT_NE(dialog, nullptr) << "no save dialog";
    for (const std::wstring& path : LoadedModules(tool.process.get())) {
      const std::wstring name = FileNameOf(path);
      if (path == Lower(tool_) || kNotPlantable.count(name) != 0 || name.rfind(L"wine", 0) == 0) continue;
      names.insert(name);
    }
    if (dialog != nullptr) {
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      tool_driver::WaitUntilGone(dialog, 20s);
    }
    EndTool(tool, window);
    return names;
  }

  // A marker under each name, beside the exe and in the current directory, and for `exe` the load
  // order that Windows gives such names: the copy found first, before the system's own. This is
  // WINEDLLOVERRIDES=name=n,b kept in the prefix, since Wine reads that variable from the Unix
  // environment of a child, not from the block CreateProcessW passes.
  void Plant(const std::set<std::wstring>& names, const std::wstring& exe) {
    const std::wstring key = L"Software\\Wine\\AppDefaults\\" + exe + L"\\DllOverrides";
    for (const std::wstring& name : names) {
      for (const std::wstring& folder : {programFolder_, currentFolder_}) {
        EXPECT_TRUE(
            CopyFileW(tool_driver::ToWindowsPath(L"" HWID_MARKER_DLL).c_str(), (folder + L"\\" + name).c_str(), TRUE));
      }
      const std::wstring module = name.substr(0, name.rfind(L".dll"));
      const wchar_t order[] = L"native,builtin";
      EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), module.c_str(), REG_SZ, order, sizeof order), 0);
    }
  }

  std::vector<std::wstring> Markers() const {
    std::vector<std::wstring> found;
    for (const std::wstring& folder : {programFolder_, currentFolder_}) {
      for (const std::wstring& name : export_test::ListFolder(folder)) {
        if (name.size() > 7 && name.substr(name.size() - 7) == L".loaded") found.push_back(folder + L"\\" + name);
      }
    }
    return found;
  }

  std::wstring root_, programFolder_, currentFolder_, exportFolder_, tool_;
};

TEST_F(PlantedDllDrill, TheToolLoadsNoDllFromItsFolderOrTheCurrentDirectory) {
  const std::string hwid = ComputeMachineHwid();
  ASSERT_EQ(hwid.size(), 64u);
  const std::set<std::wstring> names = DllsTheToolLoads();
  for (const wchar_t* expected : {L"bcrypt.dll", L"comctl32.dll", L"uxtheme.dll"}) {
    EXPECT_EQ(names.count(expected), 1u) << "the dialog's DLLs were found";
  }
  Plant(names, FileNameOf(tool_));

  const tool_driver::StartedProgram tool = StartIn(tool_, currentFolder_);
  ASSERT_NE(tool.process, nullptr);
  const HWND window = tool_driver::WaitForVisibleWindow(tool.processId, L"HWID_Tool", 20s);
  ASSERT_NE(window, nullptr);
  const std::wstring shown = tool_driver::ReadText(GetDlgItem(window, 1001));
  Send(window, WM_COMMAND, MAKEWPARAM(kCopyButton, BN_CLICKED), nullptr);
  const std::wstring copied = tool_driver::ClipboardText();

  // Export through the real dialog, browsing into another folder first.
  Send(GetDlgItem(window, 1003), WM_SETTEXT, 0, L"Drill");
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(kExportButton, BN_CLICKED), 0);
  const HWND dialog = tool_driver::WaitForWindow([window] { return tool_driver::OwnedDialog(window); }, 30s);
  ASSERT_NE(dialog, nullptr) << "no save dialog";
  Send(tool_driver::FileNameEdit(dialog), WM_SETTEXT, 0, exportFolder_.c_str());
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(IsWindow(dialog)) << "naming a folder browses into it";
  Send(tool_driver::FileNameEdit(dialog), WM_SETTEXT, 0, L"drill.mvhwid");
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(tool_driver::WaitUntilGone(dialog, 20s));
  const HWND box = tool_driver::WaitForWindow([window] { return tool_driver::OwnedDialog(window); }, 20s);
  ASSERT_NE(box, nullptr) << "no message box";
  const std::wstring message = tool_driver::MessageText(box);
  std::vector<std::wstring> fromPlantedFolders;
  for (const std::wstring& path : LoadedModules(tool.process.get())) {
    const std::wstring folder = FolderOf(path);
    if (path == Lower(tool_)) continue;
    if (folder == Lower(programFolder_) || folder == Lower(currentFolder_)) fromPlantedFolders.push_back(path);
  }
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  tool_driver::WaitUntilGone(box, 10s);
  EndTool(tool, window);

  const std::string exported = export_test::ReadBytes(exportFolder_ + L"\\drill.mvhwid");
  const std::vector<std::wstring> markers = Markers();
  std::string planted;
  for (const std::wstring& name : names) planted += (planted.empty() ? "" : ", ") + Narrow(name);
  drills::AddRow(
      "DLLs planted beside the exe and in the current directory: " + planted,
      markers.empty() && fromPlantedFolders.empty() ? "nothing; HWID, Copy and Export as usual" : "PLANTED DLL LOADED",
      "the export only");
  EXPECT_TRUE(markers.empty()) << "a planted DLL ran: " << Narrow(markers.front());
  for (const std::wstring& path : fromPlantedFolders) ADD_FAILURE() << "loaded " << Narrow(path);
  EXPECT_EQ(shown, std::wstring(hwid.begin(), hwid.end()));
  EXPECT_EQ(copied, shown);
  EXPECT_EQ(message, L"HWID export saved.");
  EXPECT_NE(exported.find("\r\nName=Drill\r\n"), std::string::npos) << exported;
  EXPECT_NE(exported.find("\r\nHWID=" + hwid + "\r\n"), std::string::npos) << exported;
}

// The vendor's software with mvhwid.dll beside it, in a folder where bcrypt.dll was planted too: the
// library takes bcrypt from the system folder and answers with the real HWID.
TEST_F(PlantedDllDrill, TheLibraryLoadsNoDllFromItsCallersFolder) {
  const std::string hwid = ComputeMachineHwid();
  const std::wstring caller = programFolder_ + L"\\library_probe_dll.exe";
  ASSERT_TRUE(CopyFileW(tool_driver::ToWindowsPath(L"" HWID_LIBRARY_PROBE_DLL).c_str(), caller.c_str(), TRUE));
  ASSERT_TRUE(CopyFileW(tool_driver::ToWindowsPath(L"" HWID_LIBRARY_DLL).c_str(),
                        (programFolder_ + L"\\mvhwid.dll").c_str(), TRUE));
  Plant({L"bcrypt.dll"}, L"library_probe_dll.exe");
  const test_support::Finished run = test_support::RunAndCapture(L"\"" + caller + L"\"");
  drills::AddRow("bcrypt.dll planted beside a program that uses mvhwid.dll",
                 Markers().empty() ? "nothing; the real HWID" : "PLANTED DLL LOADED", "nothing written");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.Lines(), (std::vector<std::string>{hwid, HWID_VERSION}));
  EXPECT_TRUE(Markers().empty());
}

// The console program from the same download folder: bcrypt, the one DLL it loads that is no known DLL,
// comes from the system folder, so its export carries the real HWID.
TEST_F(PlantedDllDrill, MvhwidLoadsNoDllFromItsFolderOrTheCurrentDirectory) {
  const std::string hwid = ComputeMachineHwid();
  ASSERT_EQ(hwid.size(), 64u);
  const std::wstring mvhwid = programFolder_ + L"\\mvhwid.exe";
  ASSERT_TRUE(CopyFileW(tool_driver::ToWindowsPath(L"" HWID_MVHWID_EXE).c_str(), mvhwid.c_str(), TRUE));
  Plant({L"bcrypt.dll"}, L"mvhwid.exe");
  const std::wstring target = exportFolder_ + L"\\drill.mvhwid";
  const DWORD exitCode = RunIn(mvhwid, currentFolder_, L"export --out \"" + target + L"\"");
  const std::string exported = export_test::ReadBytes(target);
  const std::vector<std::wstring> markers = Markers();
  drills::AddRow("bcrypt.dll planted beside mvhwid.exe and in the current directory",
                 markers.empty() && exitCode == 0 ? "nothing; mvhwid export as usual" : "PLANTED DLL LOADED",
                 "the export only");
  EXPECT_EQ(exitCode, 0u);
  EXPECT_TRUE(markers.empty()) << "a planted DLL ran: " << Narrow(markers.front());
  EXPECT_NE(exported.find("\r\nHWID=" + hwid + "\r\n"), std::string::npos) << exported;
}

// The licence tool from the same download folder: keygen, issue and verify each load bcrypt, which must
// come from the system folder for the key to be made, the licence signed and its signature checked.
TEST_F(PlantedDllDrill, MvhwidLicenceLoadsNoDllFromItsFolderOrTheCurrentDirectory) {
  const std::wstring licenceTool = programFolder_ + L"\\mvhwid-licence.exe";
  ASSERT_TRUE(CopyFileW(tool_driver::ToWindowsPath(L"" HWID_LICENCE_EXE).c_str(), licenceTool.c_str(), TRUE));
  Plant({L"bcrypt.dll"}, L"mvhwid-licence.exe");
  const auto quoted = [](const std::wstring& path) { return L"\"" + path + L"\""; };
  const std::wstring vendor = exportFolder_ + L"\\vendor";
  const std::wstring request = exportFolder_ + L"\\PC-7.mvhwid";
  ASSERT_TRUE(export_test::WriteBytes(
      request,
      "Format=MVX-HWID-1\r\nProduct=Nexolink J2534 PassThru\r\nName=Drill\r\nEmail=drill@example.com\r\n"
      "Phone=+49 30 1234567\r\nHWID=ea4bc88470455aa1f583a1398d711ec707d9cb70b2f5164893bb13dd4138fe29\r\n"
      "Windows=Windows 10.0 build 19045\r\nCreated=2026-12-07T12:08:40Z\r\n"));
  const std::vector<std::pair<std::string, std::wstring>> steps = {
      {"keygen", L"keygen --out " + quoted(vendor)},
      {"issue", L"issue --key " + quoted(vendor + L".key") + L" --from " + quoted(request) + L" --out " +
                    quoted(exportFolder_ + L"\\PC-7.mvlicence")},
      {"verify", L"verify --pub " + quoted(vendor + L".pub") + L" " + quoted(exportFolder_ + L"\\PC-7.mvlicence")}};
  std::string failed;
  for (const auto& [name, arguments] : steps) {
    const DWORD exitCode = RunIn(licenceTool, currentFolder_, arguments);
    if (exitCode != 0) failed += " " + name + " (exit " + std::to_string(exitCode) + ")";
  }
  const std::vector<std::wstring> markers = Markers();
  const std::vector<std::wstring> written = export_test::ListFolder(exportFolder_);
  const std::vector<std::wstring> expected = {L"PC-7.mvhwid", L"PC-7.mvlicence", L"vendor.key", L"vendor.ledger",
                                              L"vendor.pub"};
  drills::AddRow("bcrypt.dll planted beside mvhwid-licence.exe and in the current directory",
                 !markers.empty() ? "PLANTED DLL LOADED"
                 : failed.empty() ? "nothing; keygen, issue and verify as usual"
                                  : "failed:" + failed,
                 written == expected ? "the key pair and the licence only" : "not the key pair and the licence");
  EXPECT_EQ(failed, "");
  EXPECT_TRUE(markers.empty()) << "a planted DLL ran: " << Narrow(markers.front());
  EXPECT_EQ(written, expected);
}

// The drill can fail: a program that imports bcrypt statically, as the tool once did, loads the plant.
TEST_F(PlantedDllDrill, CatchesAStaticImport) {
  const std::wstring probe = programFolder_ + L"\\static_bcrypt_probe.exe";
  ASSERT_TRUE(CopyFileW(tool_driver::ToWindowsPath(L"" HWID_STATIC_BCRYPT_PROBE).c_str(), probe.c_str(), TRUE));
  Plant({L"bcrypt.dll"}, L"static_bcrypt_probe.exe");
  const tool_driver::StartedProgram started = StartIn(probe, currentFolder_);
  ASSERT_NE(started.process, nullptr);
  ASSERT_EQ(WaitForSingleObject(started.process.get(), 30000), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  GetExitCodeProcess(started.process.get(), &exitCode);
  EXPECT_EQ(exitCode, 1u) << "the planted provider answered, not the system's";
  EXPECT_EQ(Markers(), std::vector<std::wstring>{programFolder_ + L"\\bcrypt.dll.loaded"});
}

}  // namespace
