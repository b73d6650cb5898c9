/*
 * Builds and runs the main window. It registers the class, creates the window, and in the creation
 * message makes each child control listed in kControls. The handles that the rows ask for are kept
 * in a file-wide MainWindowControls, which Copy and Export read later. The product list is filled
 * and its first row selected as it is made. The HWID field is filled once all controls exist. The
 * window procedure routes button commands by control ID to the Copy and Export functions.
 */
#include "main_window.h"

#include <cstdint>

#include "export_platform_win.h"
#include "hwid_derivation.h"

namespace {

MainWindowControls gControls = {};

void FillProductList(HWND productList) {
  for (const std::u16string_view row : kProductRows) {
    SendMessageW(productList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.data()));
  }
  SendMessageW(productList, CB_SETCURSEL, 0, 0);
}

}  // namespace

const MainWindowControls& GetMainWindowControls() { return gControls; }

ATOM RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  windowClass.lpszClassName = kMainWindowClass;
  return RegisterClassExW(&windowClass);
}

HWND CreateMainWindow(HINSTANCE instance) { return CreateMainWindowWith(CreateWindowExW, instance); }

HWND CreateMainWindowWith(CreateWindowFunction createWindow, HINSTANCE instance) {
  return createWindow(0, kMainWindowClass, kMainWindowTitle, kMainWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                      kMainWindowWidth, kMainWindowHeight, nullptr, nullptr, instance, nullptr);
}

void RunMainWindow(HINSTANCE instance) {
  if (RegisterMainWindowClass(instance) == 0) return;
  HWND window = CreateMainWindow(instance);
  // Without a window no quit message would ever come.
  if (window == nullptr) return;
  ShowWindow(window, SW_SHOW);
  MSG message = {};
  // GetMessageW returns 0 on WM_QUIT, which the procedure posts on WM_DESTROY, so the loop ends
  // when the window is destroyed.
  while (GetMessageW(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate(window);
      return 0;
    case WM_COMMAND:
      // Any notification a button sends with its ID starts its command.
      switch (LOWORD(wParam)) {
        case kCopyButtonId:
          CopyHwidToClipboard(window);
          break;
        case kExportButtonId:
          ExportHwid(window);
          break;
        default:
          break;
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void OnCreate(HWND window) {
  const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
  for (const ControlRow& entry : kControls) {
    HWND control =
        CreateWindowExW(0, entry.className, entry.text, entry.style, entry.x, entry.y, entry.width, entry.height,
                        window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry.id)), nullptr, nullptr);
    // The row's member pointer picks which field of gControls receives the handle, so a handle is
    // stored only when its row names a field.
    if (entry.kept != nullptr) gControls.*entry.kept = control;
    if (entry.guiFont) SendMessageW(control, WM_SETFONT, font, TRUE);
    if (entry.id == kProductListId) FillProductList(control);
  }
  // This runs after the loop because gControls.hwid is set only once its row has been created.
  SetWindowTextW(gControls.hwid, WidenHwid(ComputeMachineHwid()).c_str());
}

void ExportHwid(HWND window) {
  const ExportControls controls{gControls.productList, gControls.customerName, gControls.email, gControls.phone,
                                gControls.hwid};
  ExportFromWindow(window, controls);
}

std::wstring WidenHwid(std::string_view hwid) {
  std::wstring wide;
  wide.reserve(hwid.size());
  for (const char byte : hwid) {
    // Going through int8_t and then int16_t sign-extends each byte: 'a' (0x61) stays 0x0061, while
    // a byte 0xC3 becomes -61 and then the unit 0xFFC3.
    wide += static_cast<wchar_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(byte)));
  }
  return wide;
}
