// The commands that the console's files share: the fleet's run from a details file calls the same report
// and export as the command line.
#pragma once

#include <optional>
#include <string>

#include "console.h"
#include "licence_request.h"

// The report, to standard output or to `out`; `hwid` is the one it holds. The process's exit code.
int PrintReport(const std::optional<std::u16string>& out, const ConsolePlatform& platform, std::string& hwid,
                const std::optional<LicenceRequest>& request = std::nullopt);

// The export to `request.out`, with the window's record for the request's values; `hwid` is its HWID.
int WriteExport(const ExportRequest& request, const ConsolePlatform& platform, std::string& hwid);

// The details file's values in place of the four options; for a report, also as its request (`asked`). Like a
// wrong argument, a file that cannot be taken whole is a usage error, named with its line, before anything is
// computed or written; `share` is the file's Share= even then, where its own line is good. The error as one line
// of UTF-8 without the program's name; empty when the file is taken.
std::string TakeDetails(ExportRequest& request, const ConsolePlatform& platform, std::optional<std::u16string>& share,
                        std::optional<LicenceRequest>& asked);

// export and report with a details file and without --out: into the share under the computer's name, with
// the run's record beside them, or on this PC where the share cannot take it.
int RunWithDetails(Command command, ExportRequest request, const ConsolePlatform& platform);
