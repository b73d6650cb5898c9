// What issue makes of the files it is given, before the ledger has its say: each file read, the files
// of one PC grouped, and the licences they ask for, with their names and where they go.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "licence_file.h"
#include "received_file.h"
#include "tool_common.h"

struct Input {
  FoundFile file;
  ReceivedFile received;
  std::string error;     // why it gives no licence on its own; empty when it gave an HWID
  std::string computer;  // ComputerOf
  std::string customer;  // CustomerOf
  std::string sha256;    // of its bytes, once read
  bool handled = false;  // found in a folder, and the ledger has handled its bytes: quiet
};

// Reads the file; `unreadable` is set when a file named on the command line cannot be read.
Input ReadInput(const FoundFile& file, const LicenceToolSystem& system, bool& unreadable);

// Built from what the licence holds, so that licences of other customers, machines or products never
// share a name whatever the received files were called, and the same request gives the same name.
std::string LicenceFileName(const LicenceFields& fields, const std::string& computer);

struct Output {
  NativePath path;
  std::string shown;
};
// --out, or the name in --out-dir, or beside the file the licence is issued from.
Output OutputOf(const Options& options, const Input& source, const std::string& name);

// One licence to make: the file it is issued from, the other files of its PC, and its fields.
struct Planned {
  const Input* source = nullptr;
  std::vector<const Input*> with;  // the PC's other files of this product, named on the line
  std::string computer;
  std::string product;
  std::string customer;
  std::string email;
  std::string correction;  // what the command line changed of an export's values
};

// The licence's source first, then the other files of its PC.
std::vector<const Input*> FilesOf(const Planned& p);

// Why a copied HWID gives no licence: it names no product or customer, so the desk names all three; empty
// when it does.
std::string BareHwidError(const Options& options);

// The files of one HWID that are of one PC: one licence per product they name, from the report
// where there is one.
std::vector<Planned> PlanLicences(const std::vector<const Input*>& files, const Options& options);

// The licence's fields, or why it cannot be made (in `error`).
std::optional<LicenceFields> FieldsOf(const Planned& p, const Options& options, const std::string& keyId,
                                      const UtcTime& issued, std::string& error);

// The files' names, shown, separated by commas.
std::string FileList(const std::vector<const Input*>& files);
