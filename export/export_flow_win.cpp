/*
 * Supplies the Windows side of the Export HWID command: a save dialog that opens on the default
 * file name, readers for the product combo box and the edit fields, and an ExportPlatform whose
 * functions RunExport calls. ExportFromWindow loads comdlg32 and finds GetSaveFileNameW. It then
 * runs the export over the platform that MakeExportPlatform builds, and shows at most one message
 * box for the outcome. Text passes between wchar_t and char16_t by reinterpreting the buffer,
 * since both are 16-bit UTF-16 units on Windows.
 */
#include <cwchar>

#include "export_platform_win.h"

namespace {

// Three description and pattern pairs; the literal's own terminator ends the list with a second NUL.
constexpr wchar_t kSaveFilter[] = L"Morvane HWID (*.mvhwid)\0*.mvhwid\0Text (*.txt)\0*.txt\0All files\0*.*\0";
// Given without the dot; the dialog adds it only when the user types no extension.
constexpr wchar_t kDefaultExtension[] = L"mvhwid";
// The buffer for a row that fits; a longer row gets a buffer of its own length.
constexpr std::size_t kProductRowUnits = 128;
std::u16string ToUtf16(const wchar_t* units, std::size_t count) {
  return std::u16string(reinterpret_cast<const char16_t*>(units), count);
}

std::wstring ToWide(const std::u16string& text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

}  // namespace

// The buffer is zero-filled first, so the copied name (its literal's NUL left out by the - 1)
// still ends in a NUL. The dialog writes the chosen path back into `path`, so `path` must outlive
// the returned record.
OPENFILENAMEW FillSaveDialog(HWND owner, SavePathBuffer& path) {
  path.fill(L'\0');
  std::wmemcpy(path.data(), kDefaultExportFileName, std::size(kDefaultExportFileName) - 1);
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = kSaveFilter;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrDefExt = kDefaultExtension;
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  return dialog;
}

std::optional<std::u16string> ChooseSavePath(HWND owner, decltype(&GetSaveFileNameW) getSaveFileName) {
  SavePathBuffer path;
  OPENFILENAMEW dialog = FillSaveDialog(owner, path);
  if (!getSaveFileName(&dialog)) return std::nullopt;
  // wcsnlen stops at the buffer's end even if no NUL was written.
  return ToUtf16(path.data(), wcsnlen(path.data(), path.size()));
}

std::optional<std::u16string> ReadSelectedProduct(HWND productList, const ControlApi& api) {
  const LRESULT row = api.sendMessage(productList, CB_GETCURSEL, 0, 0);
  // No selected row gives no product, not an empty one.
  if (row == CB_ERR) return std::nullopt;
  // CB_GETLBTEXT writes the whole row, however long: a row that would not fit the usual buffer gets
  // a buffer of its own size instead of running past its end.
  const LRESULT length = api.sendMessage(productList, CB_GETLBTEXTLEN, static_cast<WPARAM>(row), 0);
  // A 40-unit row gets 128 units, and a 128-unit row gets 129, so the terminator fits. A negative
  // length, CB_ERR included, falls to 128.
  const std::size_t units =
      length >= static_cast<LRESULT>(kProductRowUnits) ? static_cast<std::size_t>(length) + 1 : kProductRowUnits;
  std::wstring text(units, L'\0');
  api.sendMessage(productList, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
  return ToUtf16(text.data(), wcsnlen(text.data(), text.size()));
}

std::u16string ReadControlText(HWND window, const ControlApi& api) {
  const int length = api.getTextLength(window);
  // An empty or unreadable control yields an empty string without calling getText.
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  // The extra unit holds the terminator; the string keeps `length` units.
  api.getText(window, text.data(), length + 1);
  return ToUtf16(text.data(), static_cast<std::size_t>(length));
}

ExportPlatform MakeExportPlatform(HWND owner, const ExportControls& controls,
                                  decltype(&GetSaveFileNameW) getSaveFileName) {
  ExportPlatform platform;
  platform.chooseSavePath = [owner, getSaveFileName]() -> std::optional<std::u16string> {
    // No dialog function counts as a cancel.
    if (getSaveFileName == nullptr) return std::nullopt;
    return ChooseSavePath(owner, getSaveFileName);
  };
  // Each lambda copies its handle, so the platform does not depend on `controls` staying alive,
  // only on the windows themselves.
  platform.readSelectedProduct = [list = controls.productList] { return ReadSelectedProduct(list); };
  platform.readName = [field = controls.customerName] { return ReadControlText(field); };
  platform.readEmail = [field = controls.email] { return ReadControlText(field); };
  platform.readPhone = [field = controls.phone] { return ReadControlText(field); };
  platform.readHwid = [field = controls.hwid] { return ReadControlText(field); };
  platform.readWindowsVersion = [] { return ReadWindowsVersion(); };
  platform.readUtcTime = [] { return ReadUtcTime(); };
  platform.writeFile = [](const std::u16string& path, std::string_view bytes) {
    return WriteExportFile(ToWide(path), bytes);
  };
  return platform;
}

// Any other outcome, such as a cancel, shows no box.
void ShowExportOutcome(HWND owner, ExportOutcome outcome, decltype(&MessageBoxW) messageBox) {
  if (outcome == ExportOutcome::kSaved) {
    messageBox(owner, kExportSavedText, kExportCaption, MB_OK | MB_ICONINFORMATION);
  } else if (outcome == ExportOutcome::kFailed) {
    messageBox(owner, kExportFailedText, kExportCaption, MB_OK | MB_ICONERROR);
  }
}

void ExportFromWindow(HWND owner, const ExportControls& controls, const LoaderApi& loader) {
  // The module is held until this function returns, so GetSaveFileNameW stays loaded for the whole
  // export. Where the function is not found, the export is not run and counts as failed.
  const UniqueModule comdlg32 = LoadSystemLibrary(L"comdlg32.dll", loader);
  const auto getSaveFileName = FindFunction<decltype(&GetSaveFileNameW)>(comdlg32.get(), "GetSaveFileNameW", loader);
  const ExportOutcome outcome = getSaveFileName == nullptr
                                    ? ExportOutcome::kFailed
                                    : RunExport(MakeExportPlatform(owner, controls, getSaveFileName));
  ShowExportOutcome(owner, outcome);
}
