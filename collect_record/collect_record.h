// A PC's record of one run of the fleet recipe (COMPUTER.collect.log): one part per command, in the order
// they ran, so that IT staff see what each command of the run did on each PC. Portable: the record is
// text, and where it goes is the caller's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One command's result. Every value is shown as a terminal line shows it when the part is made: a
// computer's name or an error that holds a line break would otherwise write a line of its own, such as
// a forged HWID=.
struct CollectPart {
  std::string time;     // "2026-12-07T12:08:40Z"
  std::string version;  // "mvhwid 1.0.0"
  std::string command;  // "export" or "report"
  std::string file;     // the name of the file written, without its folder
  std::string hwid;
  std::vector<std::string> errors;  // each message as printed, without the program's name; none when it worked
};

// Time=, Version=, Command=, then File= and HWID= or one Error= per message, each line ended by CR LF.
std::string FormatCollectPart(const CollectPart& part);

// A record that grew past this was not written by runs of the recipe, whose every run starts it anew:
// it is started anew rather than read whole.
inline constexpr std::size_t kMaxCollectRecordSize = std::size_t{1024} * 1024;

// The record once `part` is added: the part alone where it starts a run (or there is no record yet),
// else the old record, a blank line and the part, so that each part reads as a record of its own.
std::string AddCollectPart(std::string_view old, std::string_view part, bool startsRun);
