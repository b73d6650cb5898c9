/*
 * Parses the arguments into Options and hands the chosen command to its function with the same
 * system table. Help and version are written here. A parse error goes through Usage, and every
 * other command's exit code is returned as it is.
 */
#include "licence_tool.h"

#include "tool_common.h"

int RunLicenceTool(const std::vector<Argument>& arguments, const LicenceToolSystem& system) {
  Options options;
  const std::string error = ParseLicenceToolArguments(arguments, options);
  if (!error.empty()) return Usage(system, error);
  switch (options.command) {
    case Command::kHelp:
      system.writeOut(LicenceToolUsage());
      return kExitDone;
    case Command::kVersion:
      system.writeOut("mvhwid-licence " HWID_VERSION "\n");
      return kExitDone;
    case Command::kKeygen:
      return Keygen(options, system);
    case Command::kIssue:
      return Issue(options, system);
    case Command::kRenew:
      return Renew(options, system);
    case Command::kVerify:
      return Verify(options, system);
    case Command::kList:
      return List(options, system);
    case Command::kLedger:
      return LedgerCommand(options, system);
    case Command::kRetire:
      return Retire(options, system);
    case Command::kMove:
      return Move(options, system);
    // A parse that gave no error and named no command leaves the switch and ends as a usage error.
    case Command::kNone:
      break;
  }
  return kExitUsageError;
}
