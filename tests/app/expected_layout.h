// What the main window must look like, written down apart from the program's own control table so
// that a slip in that table shows up here.
#pragma once

#include <windows.h>

#include <array>

namespace expected {

inline constexpr wchar_t kClass[] = L"HWID_Tool";
inline constexpr wchar_t kTitle[] = L"Morvane J2534 HWID Tool";
inline constexpr DWORD kStyle = 0x00C80000;
inline constexpr int kWidth = 400;
inline constexpr int kHeight = 335;

struct Control {
  const wchar_t* className;
  const wchar_t* text;  // as passed at creation
  DWORD style;
  int x, y, width, height;
  int id;
  bool guiFont;
};

inline constexpr std::array<Control, 12> kControls = {{
    {L"STATIC", L"Product", 0x50000000, 12, 12, 360, 18, 0, false},
    {L"COMBOBOX", L"", 0x50000003, 12, 30, 360, 120, 1002, true},
    {L"STATIC", L"Customer name", 0x50000000, 12, 60, 160, 18, 0, false},
    {L"EDIT", L"", 0x50800080, 12, 78, 360, 24, 1003, true},
    {L"STATIC", L"Email", 0x50000000, 12, 108, 160, 18, 0, false},
    {L"EDIT", L"", 0x50800080, 12, 126, 360, 24, 1004, true},
    {L"STATIC", L"Phone / WhatsApp", 0x50000000, 12, 156, 160, 18, 0, false},
    {L"EDIT", L"", 0x50800080, 12, 174, 360, 24, 1005, true},
    {L"STATIC", L"HWID (sha256, lowercase hex)", 0x50000000, 12, 204, 360, 18, 0, false},
    {L"EDIT", L"", 0x50800880, 12, 222, 360, 24, 1001, true},
    {L"BUTTON", L"Copy", 0x50000000, 12, 258, 90, 28, 2002, false},
    {L"BUTTON", L"Export HWID", 0x50000000, 112, 258, 130, 28, 2003, false},
}};

inline constexpr std::array<const wchar_t*, 3> kProducts = {L"Nexolink J2534 PassThru", L"ORV4820 J2534 PassThru",
                                                            L"Tarnix J2534 PassThru"};

}  // namespace expected
