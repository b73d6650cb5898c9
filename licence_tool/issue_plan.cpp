#include "issue_plan.h"

#include <algorithm>
#include <array>

#include "component_digest.h"
#include "hwid_derivation.h"
#include "licence_check.h"
#include "licence_request.h"
#include "machines.h"
#include "stated_identity.h"
#include "terminal_text.h"

namespace {

std::string ErrorText(const ReadError& error) {
  if (error.line == 0) return error.reason;
  return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " + error.reason;
}

bool IsReport(const Input* input) { return input->received.kind == ReceivedKind::kReport; }
bool IsExport(const Input* input) { return input->received.kind == ReceivedKind::kExport; }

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

template <typename Char>
std::basic_string<Char> FolderOf(std::basic_string_view<Char> path) {
  return std::basic_string<Char>(path.substr(0, NameStart(path)));
}

// A separator in the system's own spelling, unless the folder ends in one or is the current folder.
template <typename Char>
void AppendSeparator(std::basic_string<Char>& folder) {
  if (!folder.empty() && NameStart<Char>(folder) != folder.size()) folder += Char(kBackslashSeparates ? '\\' : '/');
}

}  // namespace

Input ReadInput(const FoundFile& file, const LicenceToolSystem& system, bool& unreadable) {
  Input input{file, {}, {}, {}, {}, {}, false};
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
  input.sha256 = Sha256Hex(read.bytes);
  if (read.size > kMaxExportFileSize || read.bytes.size() > kMaxExportFileSize) {
    input.error = ErrorText(TooLargeExportFile(std::max<std::uint64_t>(read.size, read.bytes.size())).error);
    return input;
  }
  input.received = ReadReceivedFile(read.bytes);
  const ExportFileReading& reading = input.received.reading;
  if (reading.verdict == Verdict::kInvalid) {
    input.error = "invalid: " + ErrorText(reading.error);
  } else if (reading.fields.hwid.empty()) {
    input.error = "no HWID: the customer's hashing provider failed";
  }
  input.computer = ComputerOf(input.received, file.shown);
  input.customer = CustomerOf(reading.fields.name, reading.fields.email);
  return input;
}

std::string LicenceFileName(const LicenceFields& fields, const std::string& computer) {
  const std::string& who = !computer.empty() ? computer : !fields.email.empty() ? fields.email : fields.customer;
  return NamePart(who) + "_" + NamePart(fields.product) + "_" + fields.hwid.substr(0, 16) +
         std::string(kLicenceExtension);
}

Output OutputOf(const Options& options, const Input& source, const std::string& name) {
  if (options.out) return {options.out->path, ShownPath(options.out->path)};
  NativePath folder = options.outDir ? options.outDir->path : FolderOf<PathChar>(source.file.path);
  AppendSeparator(folder);
  const NativePath path = folder + NativePath(name.begin(), name.end());
  return {path, ShownPath(path)};
}

std::vector<const Input*> FilesOf(const Planned& p) {
  std::vector<const Input*> all{p.source};
  all.insert(all.end(), p.with.begin(), p.with.end());
  return all;
}

std::string BareHwidError(const Options& options) {
  if (options.product && options.customer && options.email) return {};
  return "an HWID alone names no customer: give --product, --customer and --email, or ask for an export or a report";
}

std::vector<Planned> PlanLicences(const std::vector<const Input*>& files, const Options& options) {
  // A report's request names what its export would: the command line wins over it, and it over an export.
  const auto requested = std::find_if(files.begin(), files.end(), [](const Input* i) { return i->received.request; });
  const ExportFileFields* request = requested != files.end() ? &(*requested)->received.reading.fields : nullptr;
  const std::string* chosen = options.product      ? &options.product->text
                              : request != nullptr ? &request->product
                                                   : nullptr;
  std::vector<std::string> products;
  if (chosen != nullptr) {
    products.push_back(*chosen);
  } else {
    for (const Input* input : files) {
      const std::string& product = input->received.reading.fields.product;
      if (IsExport(input) && std::find(products.begin(), products.end(), product) == products.end()) {
        products.push_back(product);
      }
    }
  }
  // A report alone names no product: its one licence is refused for want of one.
  if (products.empty()) products.emplace_back();
  const auto report = requested != files.end() ? requested : std::find_if(files.begin(), files.end(), IsReport);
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
      if (IsReport(input) || (chosen == nullptr && input->received.reading.fields.product != product)) continue;
      p.with.push_back(input);
      const ExportFileFields& f = input->received.reading.fields;
      if (contact == nullptr && IsExport(input) && (!f.name.empty() || !f.email.empty())) contact = input;
    }
    if (contact == nullptr && !p.with.empty()) contact = p.with.front();
    p.source = report != files.end() ? *report : p.with.front();
    if (report != files.end()) {
      for (const Input* input : files) {
        if (IsReport(input) && input != p.source) p.with.push_back(input);
      }
    }
    p.with.erase(std::remove(p.with.begin(), p.with.end(), p.source), p.with.end());
    const ExportFileFields* given = request != nullptr   ? request
                                    : contact != nullptr ? &contact->received.reading.fields
                                                         : nullptr;
    p.email = options.email ? options.email->text : given != nullptr ? given->email : "";
    // A customer known by e-mail alone is named by it.
    p.customer = options.customer ? options.customer->text : given != nullptr ? given->name : "";
    if (p.customer.empty()) p.customer = p.email;
    // The desk's corrections, and a request's over its export, say what the files said and what the
    // licence holds.
    std::vector<const ExportFileFields*> exports;
    for (const Input* input : FilesOf(p)) {
      if (IsExport(input)) exports.push_back(&input->received.reading.fields);
    }
    const std::array<std::tuple<const char*, const std::optional<Argument>*, std::string ExportFileFields::*>, 3>
        corrected = {{{"product", &options.product, &ExportFileFields::product},
                      {"customer", &options.customer, &ExportFileFields::name},
                      {"e-mail", &options.email, &ExportFileFields::email}}};
    for (const auto& [what, option, field] : corrected) {
      if (!*option && request == nullptr) continue;
      const std::string& holds = *option ? (*option)->text : request->*field;
      std::vector<const ExportFileFields*> saying = exports;
      if (*option && request != nullptr) saying.insert(saying.begin(), request);
      std::vector<std::string> said;
      for (const ExportFileFields* f : saying) {
        const std::string& value = f->*field;
        if (value != holds && std::find(said.begin(), said.end(), value) == said.end()) said.push_back(value);
      }
      if (said.empty()) continue;
      p.correction += std::string("; ") + what + ": the " + (saying.size() == 1 ? "file says " : "files say ");
      for (std::size_t i = 0; i < said.size(); ++i) p.correction += (i == 0 ? "" : ", ") + Quoted(said[i]);
      p.correction += ", the licence holds " + Quoted(holds);
    }
    planned.push_back(std::move(p));
  }
  return planned;
}

std::optional<LicenceFields> FieldsOf(const Planned& p, const Options& options, const std::string& keyId,
                                      const UtcTime& issued, std::string& error) {
  const ReceivedFile& received = p.source->received;
  const bool exportBeside = std::any_of(p.with.begin(), p.with.end(), [](const Input* i) { return !IsReport(i); });
  if (IsReport(p.source) && !p.source->received.request && !exportBeside &&
      (!options.product || !options.customer || !options.email)) {
    error = "a report without its PC's export needs --product, --customer and --email, unless it carries a request";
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
  if (!IsProductRowText(fields.product)) {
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
