// mvhwid-licence issue: licences from what customers send, one per file, over a folder or one file.
#include <algorithm>
#include <array>

#include "component_digest.h"
#include "format_characters.h"
#include "licence_check.h"
#include "licence_crypto.h"
#include "licence_file.h"
#include "received_file.h"
#include "secret.h"
#include "stated_identity.h"
#include "terminal_text.h"
#include "tool_common.h"

namespace {

struct Input {
  FoundFile file;
  ReceivedFile received;
  std::string error;  // why it gives no licence
};

std::string ErrorText(const ReadError& error) {
  if (error.line == 0) return error.reason;
  return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " + error.reason;
}

Input ReadInput(const FoundFile& file, const LicenceToolSystem& system, bool& unreadable) {
  Input input{file, {}, {}};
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
  return input;
}

// "PC-7" of "mail/PC-7.mvhwid".
template <typename Char>
std::basic_string<Char> BaseName(std::basic_string_view<Char> path) {
  std::basic_string_view<Char> name = path.substr(NameStart(path));
  const std::size_t dot = name.rfind(Char('.'));
  if (dot != std::basic_string_view<Char>::npos && dot > 0) name = name.substr(0, dot);
  return std::basic_string<Char>(name);
}

template <typename Char>
std::basic_string<Char> WithoutExtension(std::basic_string_view<Char> path) {
  const std::size_t nameStart = NameStart(path);
  const std::size_t dot = path.rfind(Char('.'));
  if (dot == std::basic_string_view<Char>::npos || dot <= nameStart) return std::basic_string<Char>(path);
  return std::basic_string<Char>(path.substr(0, dot));
}

struct Output {
  NativePath path;
  std::string shown;
};

Output OutputOf(const Options& options, const Input& input) {
  if (options.out) return {options.out->path, options.out->text};
  if (options.outDir) {
    const NativePath name = BaseName<PathChar>(input.file.path) + Ascii<PathChar>(kLicenceExtension);
    NativePath dir = options.outDir->path;
    std::string shownDir = options.outDir->text;
    if (NameStart<PathChar>(dir) != dir.size()) dir += PathChar('/');
    if (NameStart<char>(shownDir) != shownDir.size()) shownDir += '/';
    return {dir + name, shownDir + BaseName<char>(input.file.shown) + std::string(kLicenceExtension)};
  }
  return {WithoutExtension<PathChar>(input.file.path) + Ascii<PathChar>(kLicenceExtension),
          WithoutExtension<char>(input.file.shown) + std::string(kLicenceExtension)};
}

// The licence's fields from one input, or why there are none.
std::optional<LicenceFields> FieldsOf(const Input& input, const Options& options, const std::string& keyId,
                                      const UtcTime& now, std::string& error) {
  const ExportFileFields& f = input.received.reading.fields;
  LicenceFields fields;
  fields.hwid = f.hwid;
  fields.match = options.match && options.match->text == "tolerant" ? MatchRule::kTolerant : MatchRule::kExact;
  fields.issued = now;
  if (options.expires && options.expires->text != "never") {
    UtcTime date;
    ReadDate(options.expires->text, date);
    fields.expires = date;
  }
  fields.features = options.features;
  fields.keyId = keyId;
  const StatedIdentity identity = StatedIdentityOf(input.received);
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
  if (input.received.kind == ReceivedKind::kExport) {
    fields.product = f.product;
    fields.customer = f.name;
    fields.email = f.email;
    if (!IsProductRow(f.product)) {
      error = "product " + Quoted(f.product) + " is no product row";
      return std::nullopt;
    }
  } else {
    fields.product = options.product->text;
    fields.customer = options.customer->text;
    fields.email = options.email->text;
    const std::string placeholder = PlaceholderComponentDigest();
    std::array<std::string*, 3> digests = {&fields.guid, &fields.systemUuid, &fields.cpu};
    for (std::size_t i = 0; i < digests.size(); ++i) {
      const ReportComponent& component = input.received.components[i];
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
  if (fields.customer.empty() || fields.email.empty()) {
    error = "no customer name or e-mail address";
    return std::nullopt;
  }
  for (const std::string* text : {&fields.customer, &fields.email}) {
    if (FindRefusedFormatCharacter(*text) != 0) {
      error = Quoted(*text) +
              " holds an invisible format character, which would show the vendor's program "
              "another text than the one signed";
      return std::nullopt;
    }
  }
  if (!SignedText(fields)) {
    error = "a value cannot go into a licence (a control character in the name or e-mail address)";
    return std::nullopt;
  }
  return fields;
}

}  // namespace

int Issue(const Options& options, const LicenceToolSystem& system) {
  std::string error;
  std::optional<std::string> keyRead = ReadNamed(*options.key, kMaxKeyFileSize, system, error);
  if (!keyRead) return Usage(system, error);
  const SecretText keyPem(std::move(*keyRead));
  const std::optional<PublicKey> publicKey = ReadPrivateKeyPem(keyPem.text);
  if (!publicKey) return Usage(system, Quoted(options.key->text) + " is no unencrypted PKCS#8 P-256 private key");
  const std::string keyId = LicenceKeyId(*publicKey);
  if (keyId.empty()) {
    system.writeErr(std::string(kProgram) +
                    "the key's number could not be computed: the cryptography provider failed\n");
    return kExitNotDone;
  }
  if (options.expires && options.expires->text != "never") {
    UtcTime date;
    if (!ReadDate(options.expires->text, date)) {
      return Usage(system, "--expires is a date YYYY-MM-DD or never, not " + Quoted(options.expires->text));
    }
    if (DayBefore(date, system.utcNow())) {
      return Usage(system, "--expires " + Quoted(options.expires->text) + " is already past");
    }
  }

  std::vector<FoundFile> files;
  system.collectFiles(options.from->path, files);
  if (files.empty()) return Usage(system, "no *.mvhwid, *.json or *.txt files in " + Quoted(options.from->text));
  const bool oneFile = files.size() == 1 && files[0].named;
  if (options.out && !oneFile) return Usage(system, "--out names one licence: use --out-dir for a folder");
  // Standard input has no name to give the licence.
  if (oneFile && !options.out && files[0].path == kStandardInput) {
    return Usage(system, "a licence from standard input needs --out FILE");
  }

  bool unreadable = false;
  std::vector<Input> inputs;
  inputs.reserve(files.size());
  for (const FoundFile& file : files) inputs.push_back(ReadInput(file, system, unreadable));
  // Usage errors come before anything is written, so that a run either starts with what it needs or
  // writes nothing.
  const bool tolerant = options.match && options.match->text == "tolerant";
  const bool reportOptions = options.product && options.customer && options.email;
  for (const Input& input : inputs) {
    if (!input.error.empty()) continue;
    if (input.received.kind == ReceivedKind::kExport) {
      if (tolerant) {
        return Usage(system, Quoted(input.file.shown) +
                                 " is an export: it holds no component digests for --match tolerant; ask for a report");
      }
    } else if (!reportOptions) {
      return Usage(system, Quoted(input.file.shown) + " is a report: it needs --product, --customer and --email");
    }
  }

  bool anyWithout = false;
  for (const Input& input : inputs) {
    std::string reason = input.error;
    std::optional<LicenceFields> fields;
    if (reason.empty()) fields = FieldsOf(input, options, keyId, system.utcNow(), reason);
    if (fields) {
      const Output output = OutputOf(options, input);
      const std::optional<LicenceSignature> signature = SignLicenceText(*SignedText(*fields), keyPem.text);
      const std::optional<std::string> bytes = signature ? FormatLicence(*fields, *signature) : std::nullopt;
      if (!bytes) {
        reason = "could not sign: the cryptography provider failed";
      } else if (const std::string written = system.writeNewFile(output.path, *bytes, false); !written.empty()) {
        reason = "cannot write " + Quoted(output.shown) + ": " + ShownText(written);
      } else {
        system.writeOut(ShownText(input.file.shown) + ": wrote " + ShownText(output.shown) + " (" +
                        (fields->match == MatchRule::kTolerant ? "tolerant" : "exact") + ", HWID " + fields->hwid +
                        ")\n");
        continue;
      }
    }
    anyWithout = true;
    system.writeErr(ShownText(input.file.shown) + ": no licence: " + ShownText(reason) + "\n");
  }
  if (unreadable) return kExitUsageError;
  return anyWithout ? kExitNotDone : kExitDone;
}
