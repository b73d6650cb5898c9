#include "export_flow.h"

void ExportHwid(HWND) {}
