// --same: the question support staff hear most, "I reinstalled Windows / changed the mainboard, why does
// my licence no longer work?", answered from two exports or two "mvhwid report" outputs of one machine.
#include <array>
#include <nlohmann/json.hpp>

#include "checker.h"
#include "export_file_reader.h"
#include "terminal_text.h"

namespace {

using Json = nlohmann::json;

struct Component {
  std::string_view key;
  std::string_view cause;  // why this component changes
};

constexpr std::array<Component, 3> kComponents = {{
    {"GUID", "Windows was reinstalled or reset, or the disk was cloned from another machine"},
    {"SYSUUID", "the mainboard or its firmware was replaced, or the virtual machine was given a new UUID"},
    {"CPU", "the processor was replaced, or the virtual machine moved to a host with another CPU"},
}};

struct Identity {
  bool report = false;
  std::string hwid;
  std::string windows;                                            // empty when the file does not say
  std::array<std::pair<std::string, std::string>, 3> components;  // state and digest, reports only
  std::string machine;                                            // the report's virtual-machine hint
};

bool IsLowerHex64(const std::string& text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string TextOrNull(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "none";
}

// The report's shape is fixed by mvhwid; anything else is no report. Returns an error text, or empty.
std::string LoadReport(std::string_view bytes, Identity& id) {
  const Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return "neither an .mvhwid file nor a JSON report";
  id.report = true;
  const auto hwid = json.find("hwid");
  if (hwid == json.end() || !hwid->is_string() || !IsLowerHex64(hwid->get<std::string>())) {
    return "the report holds no HWID of 64 lowercase hex characters";
  }
  id.hwid = hwid->get<std::string>();
  const auto components = json.find("components");
  if (components == json.end() || !components->is_object()) return "the report has no components";
  for (std::size_t i = 0; i < kComponents.size(); ++i) {
    const auto component = components->find(std::string(kComponents[i].key));
    if (component == components->end() || !component->is_object()) {
      return "the report has no component " + std::string(kComponents[i].key);
    }
    const auto state = component->find("state");
    const auto digest = component->find("digest");
    if (state == component->end() || !state->is_string() || digest == component->end() || !digest->is_string()) {
      return "the report's component " + std::string(kComponents[i].key) + " lacks its state or digest";
    }
    id.components[i] = {state->get<std::string>(), digest->get<std::string>()};
  }
  const auto windows = json.find("windows");
  if (windows != json.end() && windows->is_string()) id.windows = windows->get<std::string>();
  const auto hypervisor = json.find("hypervisor");
  const auto system = json.find("system");
  if (hypervisor != json.end() && hypervisor->is_object()) {
    const auto present = hypervisor->find("present");
    const bool isPresent = present != hypervisor->end() && present->is_boolean() && present->get<bool>();
    id.machine = isPresent ? "hypervisor " + TextOrNull(*hypervisor, "vendor") : "no hypervisor";
  }
  if (system != json.end() && system->is_object()) {
    id.machine += (id.machine.empty() ? "" : ", ") + std::string("system ") + TextOrNull(*system, "manufacturer") +
                  " / " + TextOrNull(*system, "product");
  }
  return {};
}

std::string LoadIdentity(const Argument& argument, const CheckerSystem& system, Identity& id) {
  const FileRead read = system.readFile(argument.path, kMaxExportFileSize, true);
  if (!read.error.empty()) return read.error;
  if (read.size > kMaxExportFileSize || read.bytes.size() > kMaxExportFileSize) {
    return TooLargeExportFile(std::max<std::uint64_t>(read.size, read.bytes.size())).error.reason;
  }
  std::string_view bytes = read.bytes;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && bytes[first] == '{') return LoadReport(bytes, id);

  const ExportFileReading reading = ReadExportFile(read.bytes);
  if (reading.verdict == Verdict::kInvalid) {
    const ReadError& e = reading.error;
    if (e.line == 0) return "not a readable .mvhwid file: " + e.reason;
    return "not a readable .mvhwid file: line " + std::to_string(e.line) + ", column " + std::to_string(e.column) +
           ": " + e.reason;
  }
  if (reading.fields.hwid.empty()) return "no HWID: the customer's hashing provider failed";
  id.hwid = reading.fields.hwid;
  id.windows = reading.fields.windows;
  return {};
}

}  // namespace

int CompareHwidFiles(const Argument& first, const Argument& second, const CheckerSystem& system) {
  Identity a;
  Identity b;
  for (const auto& [argument, id] : {std::pair<const Argument&, Identity&>{first, a}, {second, b}}) {
    const std::string error = LoadIdentity(argument, system, id);
    if (!error.empty()) {
      system.writeErr("mvhwid-check: " + ShownText(argument.text) + ": " + ShownText(error) + "\n");
      return kExitUsage;
    }
  }
  const bool same = a.hwid == b.hwid;
  // Every text that comes from a file or its name is escaped where it is put in, before lines are made.
  std::string out = "A: " + ShownText(first.text) + (a.report ? " (report)" : " (export)") + "\n";
  out += "B: " + ShownText(second.text) + (b.report ? " (report)" : " (export)") + "\n";
  out += same ? "HWID: same " + a.hwid + "\n" : "HWID: different\n  A " + a.hwid + "\n  B " + b.hwid + "\n";
  if (!a.windows.empty() && !b.windows.empty()) {
    out += a.windows == b.windows
               ? "Windows: same, " + ShownText(a.windows) + "\n"
               : "Windows: changed from " + ShownText(a.windows) + " to " + ShownText(b.windows) + "\n";
  }
  if (a.report && b.report) {
    for (std::size_t i = 0; i < kComponents.size(); ++i) {
      const auto& [stateA, digestA] = a.components[i];
      const auto& [stateB, digestB] = b.components[i];
      out += std::string(kComponents[i].key) + ": ";
      if (stateA == stateB && digestA == digestB) {
        out += "same (" + ShownText(stateA) + ")\n";
      } else {
        out.append("changed (").append(ShownText(stateA)).append(" -> ").append(ShownText(stateB)).append("): ");
        out.append(kComponents[i].cause).append("\n");
      }
    }
    if (a.machine != b.machine) out += "Machine: A " + ShownText(a.machine) + "; B " + ShownText(b.machine) + "\n";
  } else if (!same) {
    const bool windowsChanged = !a.windows.empty() && !b.windows.empty() && a.windows != b.windows;
    out += windowsChanged ? "The Windows version changed too: Windows was most likely reinstalled or upgraded.\n"
                          : "Windows did not change: the hardware or the machine's identity did.\n";
    out += "Two \"mvhwid report\" outputs, one from each state, show which part changed.\n";
  }
  system.writeOut(out);
  return same ? kExitAllReadable : kExitSomeInvalid;
}
