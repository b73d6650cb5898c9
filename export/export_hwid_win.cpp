// The Export HWID command as the main window calls it; kept apart so that tests link the export
// without the application.
#include "export_flow.h"
#include "export_platform_win.h"

// Kept by the main window for its whole life.
struct MainWindowControls {
  HWND productList;
  HWND customerName;
  HWND email;
  HWND phone;
  HWND hwid;
};
const MainWindowControls& GetMainWindowControls();

void ExportHwid(HWND mainWindow) {
  const MainWindowControls& window = GetMainWindowControls();
  const ExportControls controls{window.productList, window.customerName, window.email, window.phone, window.hwid};
  ShowExportOutcome(mainWindow, RunExport(MakeExportPlatform(mainWindow, controls)));
}
