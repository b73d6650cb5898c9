/*
 * Copies the text of the main window's HWID field to the clipboard as UTF-16 text, with every
 * clipboard and global-memory call made through a ClipboardApi so that tests can replace them. The
 * field is read before the clipboard is opened. Opening is retried, and the clipboard is then
 * emptied, filled and closed in that order.
 */
#include <cstring>
#include <memory>

#include "main_window.h"

namespace {

constexpr int kCopyBufferUnits = 256;
constexpr int kCopyMaxCount = 255;

// Leaves the block with the caller unless the clipboard took it.
void PlaceUnicodeText(const ClipboardApi& api, const std::wstring& text) {
  const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
  std::unique_ptr<void, decltype(api.globalFree)> block(api.globalAlloc(GMEM_MOVEABLE, bytes), api.globalFree);
  if (!block) return;
  void* memory = api.globalLock(block.get());
  if (memory == nullptr) return;
  std::memcpy(memory, text.c_str(), bytes);
  api.globalUnlock(block.get());
  if (api.setClipboardData(CF_UNICODETEXT, block.get()) != nullptr) {
    // From here on the block belongs to the clipboard.
    static_cast<void>(block.release());
  }
}

bool OpenClipboardWithRetries(const ClipboardApi& api, HWND window) {
  for (int retry = 0;; ++retry) {
    if (api.openClipboard(window)) return true;
    // With 20 retries the loop makes 21 attempts and sleeps 20 times at 10 ms each, about 200 ms
    // in all.
    if (retry == kClipboardOpenRetries) return false;
    api.sleep(kClipboardOpenRetryMs);
  }
}

}  // namespace

void CopyHwidToClipboard(HWND window) { CopyHwidToClipboardWith(ClipboardApi{}, window); }

void CopyHwidToClipboardWith(const ClipboardApi& api, HWND window) {
  wchar_t buffer[kCopyBufferUnits] = {};
  GetWindowTextW(GetMainWindowControls().hwid, buffer, kCopyMaxCount);
  const std::wstring text(buffer);
  if (!OpenClipboardWithRetries(api, window)) return;
  api.emptyClipboard();
  PlaceUnicodeText(api, text);
  api.closeClipboard();
}
