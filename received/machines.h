// Which computer and which customer a received file stands for, and how the files of one HWID spread
// over them: the one rule by which mvhwid-check's views and mvhwid-licence issue tell PCs apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "received_file.h"

// The name the window's save dialog proposes for an export, without its extension: a file saved under
// it names no computer.
inline constexpr std::string_view kDefaultExportBaseName = "Morvane_J2534_HWID";

// A report's `computer`, or an export's file name without its extensions and a browser's " (1)"
// unless it is the window's default name; empty when unknown (a pasted HWID, standard input).
std::string ComputerOf(const ReceivedFile& file, std::string_view path);

// ASCII letters in lower case, every other byte as it is: how names and addresses compare here.
std::string AsciiLower(std::string_view text);

// Computer names compare with letter case aside: Windows shows one PC's name in either case.
bool SameComputer(std::string_view a, std::string_view b);

// The customer a file names: its e-mail address (letter case aside), or its name where the e-mail is
// empty; empty when it names neither. Two files of one customer give the same key.
std::string CustomerOf(std::string_view name, std::string_view email);

// What grouping needs of one file.
struct Sender {
  std::string computer;  // empty when unknown
  std::string customer;  // empty when none
  std::string created;   // an export's Created line: two files with the same one and customer are one export
};

// The computers and customers the files of one HWID name, each once, in the order first seen.
struct HwidSpread {
  std::vector<std::string> computers;
  std::vector<std::string> customers;

  // Two PCs under one HWID: a disk image copied without giving each copy its own identity.
  bool Copied() const { return computers.size() > 1; }
  // Two customers under one HWID: one machine shared, or an image or virtual machine copied between them.
  bool Shared() const { return customers.size() > 1; }
};
HwidSpread SpreadOf(const std::vector<Sender>& files);

// Why one licence for this HWID would hold on several PCs or for several customers; empty when the
// files are of one PC (resent, or a report beside its export).
std::string CloneReason(const HwidSpread& spread);
