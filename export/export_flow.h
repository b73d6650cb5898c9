// The Export HWID command: asks for a path, writes the .mvhwid file, tells the user the outcome.
#pragma once

#include "export_run.h"

#ifdef _WIN32
#include <windows.h>

// Runs the whole export, owned by the main window; reads the window's controls itself.
void ExportHwid(HWND mainWindow);
#endif
