#include "ledger.h"

#include <nlohmann/json.hpp>

#include "hwid_derivation.h"

namespace {

using Json = nlohmann::ordered_json;

// Readable to a person with grep: UTF-8 as it is, one line; what is no UTF-8 (a path on Linux may hold
// any bytes) becomes U+FFFD rather than a broken line.
std::string Line(Json& json, std::string_view previous) {
  if (!previous.empty()) json["prev"] = previous;
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool IsHex(const std::string& text, std::size_t length) {
  return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The fields of one record, each read only when it has the type the ledger writes: a hand-edited line
// with another type is a broken line, never a crash.
class Fields {
 public:
  explicit Fields(const Json& record) : json(record) {}
  std::string Text(const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string()) {
      ok = false;
      return {};
    }
    return found->get<std::string>();
  }
  std::string Hex(const char* key, std::size_t length, bool mayBeEmpty = false) {
    std::string text = Text(key);
    if (!IsHex(text, length) && !(mayBeEmpty && text.empty())) ok = false;
    return text;
  }
  bool Flag(const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_boolean()) {
      ok = false;
      return false;
    }
    return found->get<bool>();
  }
  const Json* Array(const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_array()) {
      ok = false;
      return nullptr;
    }
    return &*found;
  }
  bool Ok() const { return ok; }

 private:
  const Json& json;
  bool ok = true;
};

LedgerSource SourceOf(const Json& json, bool& ok) {
  if (!json.is_object()) {
    ok = false;
    return {};
  }
  Fields fields(json);
  LedgerSource source{fields.Text("name"), fields.Hex("sha256", 64)};
  ok = ok && fields.Ok();
  return source;
}

// Applies a record; false when the line is no record the ledger writes.
bool Apply(const Json& json, LedgerState& state) {
  Fields fields(json);
  const std::string record = fields.Text("record");
  if (record == "licence") {
    LedgerLicence licence;
    licence.identity = fields.Hex("identity", 64);
    licence.file = fields.Text("file");
    licence.product = fields.Text("product");
    licence.customer = fields.Text("customer");
    licence.email = fields.Text("email");
    licence.computer = fields.Text("computer");
    licence.hwid = fields.Hex("hwid", 64);
    licence.match = fields.Text("match");
    licence.guid = fields.Hex("guid", 64, true);
    licence.systemUuid = fields.Hex("sysuuid", 64, true);
    licence.cpu = fields.Hex("cpu", 64, true);
    licence.issued = fields.Text("issued");
    licence.expires = fields.Text("expires");
    licence.test = fields.Flag("test");
    bool ok = fields.Ok() && (licence.match == "exact" || licence.match == "tolerant");
    if (const Json* features = fields.Array("features")) {
      for (const Json& feature : *features) {
        if (!feature.is_string()) return false;
        licence.features.push_back(feature.get<std::string>());
      }
    }
    if (const Json* from = fields.Array("from")) {
      for (const Json& source : *from) licence.from.push_back(SourceOf(source, ok));
    }
    if (!ok || !fields.Ok() || state.byIdentity.count(licence.identity)) return false;
    state.byIdentity[licence.identity] = state.licences.size();
    state.byHwid[licence.hwid].push_back(state.licences.size());
    state.licences.push_back(std::move(licence));
    return true;
  }
  if (record == "received") {
    LedgerReceived received;
    received.source.name = fields.Text("name");
    received.source.sha256 = fields.Hex("sha256", 64);
    received.licence = fields.Hex("licence", 64, true);
    received.refusal = fields.Text("refusal");
    // A file gives a licence or a refusal, and the licence is one this ledger recorded.
    if (!fields.Ok() || received.licence.empty() == received.refusal.empty()) return false;
    if (!received.licence.empty() && !state.byIdentity.count(received.licence)) return false;
    state.received[received.source.sha256] = std::move(received);
    return true;
  }
  if (record == "superseded") {
    const std::string identity = fields.Hex("identity", 64);
    const std::string by = fields.Hex("by", 64);
    const std::string why = fields.Text("why");
    fields.Text("moved");
    if (!fields.Ok() || (why != kSupersededByRenewal && why != kSupersededByCorrection)) return false;
    if (!state.byIdentity.count(identity) || !state.byIdentity.count(by) || identity == by) return false;
    state.supersededBy[identity] = by;
    return true;
  }
  if (record == "set-aside") {
    fields.Text("file");
    return fields.Ok() && json.contains("bytes") && json["bytes"].is_number_unsigned();
  }
  return false;
}

Json Parse(std::string_view line) { return Json::parse(line.begin(), line.end(), nullptr, false); }

}  // namespace

const LedgerLicence* LedgerState::Find(std::string_view identity) const {
  const auto found = byIdentity.find(std::string(identity));
  return found == byIdentity.end() ? nullptr : &licences[found->second];
}

std::string LedgerLineSha256(std::string_view lineWithEnd) {
  if (!lineWithEnd.empty() && lineWithEnd.back() == '\n') lineWithEnd.remove_suffix(1);
  return Sha256Hex(lineWithEnd);
}

LedgerReading ReadLedger(std::string_view bytes, bool stopAtLastWholeLine) {
  LedgerReading reading;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\n', at);
    const std::size_t number = reading.lines + 1;
    const std::string lineName = "line " + std::to_string(number);
    if (end == std::string_view::npos) {
      if (!stopAtLastWholeLine) {
        reading.error = lineName + " is cut off (a crash or power loss while it was written)";
        reading.cutOff = true;
      }
      return reading;
    }
    const std::string_view line = bytes.substr(at, end - at + 1);
    const Json json = Parse(line.substr(0, line.size() - 1));
    if (!json.is_object()) {
      reading.error = lineName + " is not one of the ledger's records: it was edited";
      return reading;
    }
    if (number == 1) {
      Fields fields(json);
      const bool header = fields.Text("record") == "ledger";
      reading.state.keyId = fields.Hex("key", 16);
      fields.Text("created");
      if (!header || !fields.Ok() || json.contains("prev")) {
        reading.error = "line 1 is not the ledger's first line: it was edited, or lines before it deleted";
        return reading;
      }
    } else {
      const auto previous = json.find("prev");
      if (previous == json.end() || !previous->is_string() || previous->get<std::string>() != reading.lastLineSha256) {
        const std::string before = "line " + std::to_string(number - 1);
        reading.error = lineName;
        reading.error.append(" does not follow ").append(before).append(": ").append(before);
        reading.error.append(" was edited, or lines were deleted or moved before ").append(lineName);
        return reading;
      }
      if (!Apply(json, reading.state)) {
        reading.error = lineName + " is not one of the ledger's records: it was edited";
        return reading;
      }
    }
    reading.lastLineSha256 = LedgerLineSha256(line);
    reading.lines = number;
    at = end + 1;
    reading.wholeBytes = at;
  }
  if (reading.lines == 0) reading.error = "the ledger is empty: line 1 is missing";
  return reading;
}

void ApplyLedgerLine(std::string_view lineWithEnd, LedgerState& state) {
  if (!lineWithEnd.empty() && lineWithEnd.back() == '\n') lineWithEnd.remove_suffix(1);
  Apply(Parse(lineWithEnd), state);
}

std::string LedgerHeaderLine(std::string_view keyId, std::string_view created) {
  Json json;
  json["record"] = "ledger";
  json["key"] = keyId;
  json["created"] = created;
  return Line(json, {});
}

std::string LedgerLicenceLine(const LedgerLicence& licence, std::string_view previous) {
  Json json;
  json["record"] = "licence";
  json["identity"] = licence.identity;
  json["file"] = licence.file;
  json["product"] = licence.product;
  json["customer"] = licence.customer;
  json["email"] = licence.email;
  json["computer"] = licence.computer;
  json["hwid"] = licence.hwid;
  json["match"] = licence.match;
  json["guid"] = licence.guid;
  json["sysuuid"] = licence.systemUuid;
  json["cpu"] = licence.cpu;
  json["features"] = licence.features;
  json["issued"] = licence.issued;
  json["expires"] = licence.expires;
  json["test"] = licence.test;
  json["from"] = Json::array();
  for (const LedgerSource& source : licence.from) {
    json["from"].push_back(Json{{"name", source.name}, {"sha256", source.sha256}});
  }
  return Line(json, previous);
}

std::string LedgerReceivedLine(const LedgerReceived& received, std::string_view previous) {
  Json json;
  json["record"] = "received";
  json["name"] = received.source.name;
  json["sha256"] = received.source.sha256;
  json["licence"] = received.licence;
  json["refusal"] = received.refusal;
  return Line(json, previous);
}

std::string LedgerSupersededLine(const LedgerSuperseded& superseded, std::string_view previous) {
  Json json;
  json["record"] = "superseded";
  json["identity"] = superseded.identity;
  json["by"] = superseded.by;
  json["why"] = superseded.why;
  json["moved"] = superseded.moved;
  return Line(json, previous);
}

std::string LedgerSetAsideLine(std::string_view file, std::size_t bytes, std::string_view previous) {
  Json json;
  json["record"] = "set-aside";
  json["file"] = file;
  json["bytes"] = bytes;
  return Line(json, previous);
}
