// The Export HWID command as the main window calls it; kept apart so that tests link the export
// without the application.
#include "export_flow.h"
#include "export_platform_win.h"
#include "main_window.h"

void ExportHwid(HWND mainWindow) {
  const MainWindowControls& window = GetMainWindowControls();
  const ExportControls controls{window.productList, window.customerName, window.email, window.phone, window.hwid};
  ShowExportOutcome(mainWindow, RunExport(MakeExportPlatform(mainWindow, controls)));
}
