// One file as the checker saw it, shared by its views: the per-file rows, the groups by HWID and by
// customer, and --same.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "checker.h"
#include "received_file.h"

struct CheckedFile {
  std::string path;  // as shown, not yet escaped
  ReceivedFile received;
  std::string computer;            // ComputerOf the file: empty when unknown
  bool unreadable = false;         // named on the command line, and missing or unreadable: exit status 2
  std::vector<std::string> notes;  // what the desk should know beyond the verdict, which they never change
};

CheckedFile CheckFile(const FoundFile& file, const CheckerSystem& system);

// What the group views keep of a file that gave an HWID: what grouping and their lines need, no more,
// so that a run over thousands of files holds little per file.
struct Sighting {
  std::string path;
  std::string name;
  std::string email;
  std::string product;
  std::string created;
  std::string computer;  // ComputerOf: empty when unknown
  ReceivedKind kind = ReceivedKind::kUnknown;
};

enum class GroupOutput { kText, kJson };

// --duplicates: each HWID found under more than one PC or customer, and what that means; with `all`,
// also each PC sent more than once (resent, or a report beside its export).
std::string DuplicatesReport(const std::map<std::string, std::vector<Sighting>>& byHwid, GroupOutput output, bool all);
// --customers: each customer with the HWIDs of their files, oldest first.
std::string CustomersReport(const std::map<std::string, std::vector<Sighting>>& byHwid, GroupOutput output);

// JSON as every view writes it: ASCII only, so that a \u escape is inert on a terminal and a program
// reads back the same text.
std::string DumpedJson(const nlohmann::ordered_json& json);
