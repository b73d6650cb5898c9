// mvhwid-licence issue: one licence per PC among the files given, over a folder or one file. A PC's
// report and its export give one licence, from the report; an HWID under two computers or customers
// gives none unless the desk allows clones.
#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "component_digest.h"
#include "licence_check.h"
#include "licence_file.h"
#include "machines.h"
#include "received_file.h"
#include "stated_identity.h"
#include "terminal_text.h"
#include "tool_common.h"

namespace {

struct Input {
  FoundFile file;
  ReceivedFile received;
  std::string error;     // why it gives no licence on its own; empty when it gave an HWID
  std::string computer;  // ComputerOf
  std::string customer;  // CustomerOf
};

std::string ErrorText(const ReadError& error) {
  if (error.line == 0) return error.reason;
  return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " + error.reason;
}

Input ReadInput(const FoundFile& file, const LicenceToolSystem& system, bool& unreadable) {
  Input input{file, {}, {}, {}, {}};
  if (!file.error.empty()) {
    input.error = file.error;
    unreadable = unreadable || file.named;
    return input;
  }
  const FileRead read = system.readFile(file.path, kMaxExportFileSize, file.named);
  if (!read.error.empty()) {
    input.error = read.notAFile ? read.error : "cannot read: " + read.error;
    unreadable = unreadable || (file.named && !read.notAFile);
    return input;
  }
  if (read.size > kMaxExportFileSize || read.bytes.size() > kMaxExportFileSize) {
    input.error = ErrorText(TooLargeExportFile(std::max<std::uint64_t>(read.size, read.bytes.size())).error);
    return input;
  }
  input.received = ReadReceivedFile(read.bytes);
  const ExportFileReading& reading = input.received.reading;
  if (reading.verdict == Verdict::kInvalid) {
    input.error = "invalid: " + ErrorText(reading.error);
  } else if (input.received.kind == ReceivedKind::kHwid) {
    input.error = "an HWID alone names no customer: ask for an export or a report";
  } else if (reading.fields.hwid.empty()) {
    input.error = "no HWID: the customer's hashing provider failed";
  }
  input.computer = ComputerOf(input.received, file.shown);
  input.customer = CustomerOf(reading.fields.name, reading.fields.email);
  return input;
}

bool IsReport(const Input* input) { return input->received.kind == ReceivedKind::kReport; }

// A part of a licence's file name: what a name may hold on Windows and Linux alike, lower case so that
// a PC named in either case gives one name, and short enough for Windows' paths. No dot: the extension's
// is the name's only one, so that no name reads as a Windows device (NUL.x is NUL) or a hidden file, and
// no part starts with '-', so that no name reads as an option to the desk's commands.
std::string NamePart(std::string_view text) {
  constexpr std::size_t kLongest = 48;
  std::string part;
  for (std::size_t at = 0; at < text.size() && part.size() < kLongest;) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '@';
    if (byte >= 'A' && byte <= 'Z') {
      part += static_cast<char>(byte - 'A' + 'a');
    } else if (plain || (byte == '-' && !part.empty() && part.back() != '-')) {
      part += static_cast<char>(byte);
    } else if (!part.empty() && part.back() != '-') {
      part += '-';
    }
    ++at;
  }
  if (!part.empty() && part.back() == '-') part.pop_back();
  return part.empty() ? "unnamed" : part;
}

// Built from what the licence holds, so that licences of other customers, machines or products never
// share a name whatever the received files were called, and the same request gives the same name.
std::string LicenceFileName(const LicenceFields& fields, const std::string& computer) {
  const std::string& who = !computer.empty() ? computer : !fields.email.empty() ? fields.email : fields.customer;
  return NamePart(who) + "_" + NamePart(fields.product) + "_" + fields.hwid.substr(0, 16) +
         std::string(kLicenceExtension);
}

template <typename Char>
std::basic_string<Char> FolderOf(std::basic_string_view<Char> path) {
  return std::basic_string<Char>(path.substr(0, NameStart(path)));
}

// A separator in the system's own spelling, unless the folder ends in one or is the current folder.
template <typename Char>
void AppendSeparator(std::basic_string<Char>& folder) {
  if (!folder.empty() && NameStart<Char>(folder) != folder.size()) folder += Char(kBackslashSeparates ? '\\' : '/');
}

struct Output {
  NativePath path;
  std::string shown;
};

Output OutputOf(const Options& options, const Input& source, const std::string& name) {
  if (options.out) return {options.out->path, ShownPath(options.out->path)};
  NativePath folder = options.outDir ? options.outDir->path : FolderOf<PathChar>(source.file.path);
  AppendSeparator(folder);
  const NativePath path = folder + NativePath(name.begin(), name.end());
  return {path, ShownPath(path)};
}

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

// The files of one HWID that are of one PC: one licence per product they name, from the report
// where there is one.
std::vector<Planned> PlanLicences(const std::vector<const Input*>& files, const Options& options) {
  std::vector<std::string> products;
  if (options.product) {
    products.push_back(options.product->text);
  } else {
    for (const Input* input : files) {
      const std::string& product = input->received.reading.fields.product;
      if (!IsReport(input) && std::find(products.begin(), products.end(), product) == products.end()) {
        products.push_back(product);
      }
    }
  }
  // A report alone names no product: its one licence is refused for want of one.
  if (products.empty()) products.emplace_back();
  const auto report = std::find_if(files.begin(), files.end(), IsReport);
  std::string computer;
  for (const Input* input : files) {
    if (computer.empty()) computer = input->computer;
  }
  std::vector<Planned> planned;
  for (const std::string& product : products) {
    Planned p;
    p.product = product;
    p.computer = computer;
    const Input* contact = nullptr;
    for (const Input* input : files) {
      if (IsReport(input) || (!options.product && input->received.reading.fields.product != product)) continue;
      p.with.push_back(input);
      const ExportFileFields& f = input->received.reading.fields;
      if (contact == nullptr && (!f.name.empty() || !f.email.empty())) contact = input;
    }
    if (contact == nullptr && !p.with.empty()) contact = p.with.front();
    p.source = report != files.end() ? *report : p.with.front();
    if (report != files.end()) {
      for (const Input* input : files) {
        if (IsReport(input) && input != p.source) p.with.push_back(input);
      }
    }
    p.with.erase(std::remove(p.with.begin(), p.with.end(), p.source), p.with.end());
    const ExportFileFields* given = contact != nullptr ? &contact->received.reading.fields : nullptr;
    p.email = options.email ? options.email->text : given != nullptr ? given->email : "";
    // A customer known by e-mail alone is named by it.
    p.customer = options.customer ? options.customer->text : given != nullptr ? given->name : "";
    if (p.customer.empty()) p.customer = p.email;
    // The desk's corrections say what the exports said and what the licence holds.
    std::vector<const ExportFileFields*> exports;
    for (const Input* input : p.with) {
      if (!IsReport(input)) exports.push_back(&input->received.reading.fields);
    }
    if (!IsReport(p.source)) exports.insert(exports.begin(), &p.source->received.reading.fields);
    const std::array<std::tuple<const char*, const std::optional<Argument>*, std::string ExportFileFields::*>, 3>
        corrected = {{{"product", &options.product, &ExportFileFields::product},
                      {"customer", &options.customer, &ExportFileFields::name},
                      {"e-mail", &options.email, &ExportFileFields::email}}};
    for (const auto& [what, option, field] : corrected) {
      if (!*option) continue;
      std::vector<std::string> said;
      for (const ExportFileFields* f : exports) {
        const std::string& value = f->*field;
        if (value != (*option)->text && std::find(said.begin(), said.end(), value) == said.end()) said.push_back(value);
      }
      if (said.empty()) continue;
      p.correction += std::string("; ") + what + ": the " + (exports.size() == 1 ? "file says " : "files say ");
      for (std::size_t i = 0; i < said.size(); ++i) p.correction += (i == 0 ? "" : ", ") + Quoted(said[i]);
      p.correction += ", the licence holds " + Quoted((*option)->text);
    }
    planned.push_back(std::move(p));
  }
  return planned;
}

std::optional<LicenceFields> FieldsOf(const Planned& p, const Options& options, const std::string& keyId,
                                      const UtcTime& issued, std::string& error) {
  const ReceivedFile& received = p.source->received;
  const bool exportBeside = std::any_of(p.with.begin(), p.with.end(), [](const Input* i) { return !IsReport(i); });
  if (IsReport(p.source) && !exportBeside && (!options.product || !options.customer || !options.email)) {
    error = "a report without its PC's export needs --product, --customer and --email";
    return std::nullopt;
  }
  LicenceFields fields;
  fields.product = p.product;
  fields.customer = p.customer;
  fields.email = p.email;
  fields.hwid = received.reading.fields.hwid;
  fields.match = options.match && options.match->text == "tolerant" ? MatchRule::kTolerant : MatchRule::kExact;
  fields.issued = issued;
  fields.expires = options.expiresDate;
  fields.features = options.features;
  fields.keyId = keyId;
  if (!IsProductRow(fields.product)) {
    error = "product " + Quoted(fields.product) + " is not one of the tool's products";
    return std::nullopt;
  }
  const StatedIdentity identity = StatedIdentityOf(received);
  if (std::string why = NoIdentityReason(identity); !why.empty()) {
    error = std::move(why);
    return std::nullopt;
  }
  if (fields.match == MatchRule::kTolerant) {
    if (std::string why = NoTolerantReason(identity); !why.empty()) {
      error = "no tolerant licence: " + why;
      return std::nullopt;
    }
  }
  if (received.kind == ReceivedKind::kReport) {
    const std::string placeholder = PlaceholderComponentDigest();
    std::array<std::string*, 3> digests = {&fields.guid, &fields.systemUuid, &fields.cpu};
    for (std::size_t i = 0; i < digests.size(); ++i) {
      const ReportComponent& component = received.components[i];
      if (component.state != "read") continue;
      // The report is the customer's text: "read" with the placeholder's digest would match every
      // machine whose component has no real value.
      if (component.digest == placeholder) {
        error = std::string(kReportComponentKeys[i]) + " is marked read but has the placeholder's digest";
        return std::nullopt;
      }
      *digests[i] = component.digest;
    }
  }
  if (fields.customer.empty()) {
    error = "no customer name or e-mail address: give --customer and --email for this file";
    return std::nullopt;
  }
  if (std::string why = WhyNotIssuable(fields); !why.empty()) {
    error = std::move(why);
    return std::nullopt;
  }
  return fields;
}

std::string FileList(const std::vector<const Input*>& files) {
  std::string list;
  for (const Input* input : files) list += (list.empty() ? "" : ", ") + ShownText(input->file.shown);
  return list;
}

}  // namespace

int Issue(const Options& options, const LicenceToolSystem& system) {
  SigningKey key;
  int exit = kExitDone;
  if (!ReadSigningKey(options, system, key, exit)) return exit;
  const UtcTime now = system.utcNow();
  UtcTime issued;
  if (const std::string error = LicenceDates(options, now, issued); !error.empty()) return Usage(system, error);
  std::vector<FoundFile> files;
  system.collectFiles(options.from->path, files);
  if (files.empty()) return Usage(system, "no *.mvhwid, *.json or *.txt files in " + PathOf(*options.from));
  const bool oneFile = files.size() == 1 && files[0].named;
  if (options.out && !oneFile) return Usage(system, "--out names one licence: use --out-dir for a folder");
  // Standard input has no folder to write the licence beside.
  if (oneFile && !options.out && !options.outDir && files[0].path == kStandardInput) {
    return Usage(system, "a licence from standard input needs --out FILE or --out-dir DIR");
  }

  bool unreadable = false;
  std::vector<Input> inputs;
  inputs.reserve(files.size());
  for (const FoundFile& file : files) inputs.push_back(ReadInput(file, system, unreadable));

  // The files of each HWID, in the order found.
  std::vector<std::pair<std::string, std::vector<const Input*>>> byHwid;
  for (const Input& input : inputs) {
    if (!input.error.empty()) continue;
    const std::string& hwid = input.received.reading.fields.hwid;
    auto group = std::find_if(byHwid.begin(), byHwid.end(), [&hwid](const auto& g) { return g.first == hwid; });
    if (group == byHwid.end()) group = byHwid.insert(byHwid.end(), {hwid, {}});
    group->second.push_back(&input);
  }

  // Usage errors come before anything is written: one licence for --out, and where the others go.
  std::vector<std::vector<Planned>> plans;  // each HWID's licences, in the order of byHwid
  plans.reserve(byHwid.size());
  std::size_t licences = 0;
  for (const auto& [hwid, group] : byHwid) {
    plans.push_back(PlanLicences(group, options));
    licences += plans.back().size();
  }
  if (options.out && licences > 1) return Usage(system, "--out names one licence, and this file gives several");
  if (options.outDir) {
    if (const std::string error = system.ensureFolder(options.outDir->path); !error.empty()) {
      return Usage(system, "--out-dir " + PathOf(*options.outDir) + ": " + error);
    }
  }

  std::size_t written = 0;
  std::size_t already = 0;
  // The files a licence was written or found for; every other file gave none.
  std::set<const Input*> licensed;
  for (const Input& input : inputs) {
    if (input.error.empty()) continue;
    system.writeErr(ShownText(input.file.shown) + ": no licence: " + ShownText(input.error) + "\n");
  }
  for (std::size_t g = 0; g < byHwid.size(); ++g) {
    const auto& [hwid, group] = byHwid[g];
    std::vector<Sender> senders;
    for (const Input* input : group) {
      senders.push_back({input->computer, input->customer, input->received.reading.fields.created});
    }
    const std::string cloned = CloneReason(SpreadOf(senders));
    if (!cloned.empty() && !options.allowClones) {
      std::string line = FileList(group);
      line.append(": no licence: HWID ").append(hwid).append(" is under ").append(cloned);
      system.writeErr(line + " (--allow-clones issues one licence for it anyway)\n");
      continue;
    }
    for (const Planned& p : plans[g]) {
      const std::string shownSource = ShownText(p.source->file.shown);
      std::string reason;
      const std::optional<LicenceFields> fields = FieldsOf(p, options, key.id, issued, reason);
      if (fields) {
        const Output output = OutputOf(options, *p.source, LicenceFileName(*fields, p.computer));
        const std::string result = WriteLicence(output.path, *fields, key, options, now, system);
        if (result.empty() || result == kAlreadyIssued) {
          std::string line = shownSource + (result.empty() ? ": wrote " : ": already issued ") +
                             ShownText(output.shown) + " (" + (IsTolerant(*fields) ? "tolerant" : "exact") + ", HWID " +
                             fields->hwid + ")";
          if (!p.with.empty()) line += "; with " + FileList(p.with);
          if (!cloned.empty()) line += "; clones allowed: " + cloned;
          line += p.correction + TestingNote(options, *fields, now);
          system.writeOut(line + "\n");
          (result.empty() ? written : already) += 1;
          licensed.insert(p.source);
          licensed.insert(p.with.begin(), p.with.end());
          continue;
        }
        reason = "cannot write " + Quoted(output.shown) + ": " + result;
      }
      std::string line = shownSource + ": no licence: " + ShownText(reason);
      if (!p.with.empty()) line += "; with " + FileList(p.with);
      system.writeErr(line + "\n");
    }
  }
  const std::size_t without = inputs.size() - licensed.size();
  system.writeOut(std::to_string(written) + (written == 1 ? " licence" : " licences") + " written, " +
                  std::to_string(already) + " already issued, " + std::to_string(without) +
                  (without == 1 ? " file" : " files") + " gave none\n");
  if (unreadable) return kExitUsageError;
  return without > 0 ? kExitNotDone : kExitDone;
}
