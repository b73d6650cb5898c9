#include "ledger.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <thread>
#include <utility>
#include <variant>

#include "hwid_derivation.h"

namespace {

using Json = nlohmann::ordered_json;

// Readable to a person with grep: UTF-8 as it is, one line; what is no UTF-8 (a path on Linux may hold
// any bytes) becomes U+FFFD rather than a broken line.
std::string Line(Json& json, std::string_view previous) {
  if (!previous.empty()) json["prev"] = previous;
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string_view WithoutLineEnd(std::string_view lineWithEnd) {
  if (!lineWithEnd.empty() && lineWithEnd.back() == '\n') lineWithEnd.remove_suffix(1);
  return lineWithEnd;
}

bool IsHex(std::string_view text, std::size_t length) {
  return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// One line's object as the ledger writes it: flat, its values texts, flags, a count, a list of texts or a
// list of {"name", "sha256"}. Read through the parser's events, without building a document, into one
// record that every line reuses: every command reads a year's ledger whole, and a text copied into a
// string that has held one as long costs no allocation.
struct FlatValue {
  enum class Kind { kText, kFlag, kCount, kList, kSources, kOther };
  Kind kind = Kind::kOther;
  std::string text;
  bool flag = false;
  std::uint64_t count = 0;
  std::vector<std::string> texts;
  std::vector<LedgerSource> sources;

  void Reset() {
    kind = Kind::kOther;
    text.clear();
    flag = false;
    count = 0;
    texts.clear();
    sources.clear();
  }
};

class FlatRecord {
 public:
  bool valid = true;  // false: no object, or a shape the ledger never writes (a key twice among them)

  void Clear() {
    used = 0;
    valid = true;
  }
  bool Empty() const { return used == 0; }
  FlatValue& Add(std::string_view key) {
    if (used == fields.size()) fields.emplace_back();
    auto& [name, value] = fields[used++];
    name.assign(key);
    value.Reset();
    return value;
  }
  FlatValue& Last() { return fields[used - 1].second; }
  const FlatValue* Find(std::string_view key) const {
    for (std::size_t i = 0; i < used; ++i) {
      if (fields[i].first == key) return &fields[i].second;
    }
    return nullptr;
  }

 private:
  std::vector<std::pair<std::string, FlatValue>> fields;  // the first `used` are this line's
  std::size_t used = 0;
};

// nlohmann's SAX events into a FlatRecord. Depth 1 is the record, 2 a list, 3 a source in a list. The
// parser's texts are copied, never moved: its buffer then keeps its size for the next text.
class FlatReader {
 public:
  explicit FlatReader(FlatRecord& into) : record(into) {}

  // The parser calls its events by these names.
  // NOLINTBEGIN(readability-identifier-naming)

  bool null() { return Other(); }
  bool boolean(bool value) {
    if (depth != 1 || record.Empty()) return Other();
    record.Last().kind = FlatValue::Kind::kFlag;
    record.Last().flag = value;
    return true;
  }
  bool number_integer(std::int64_t value) {
    return value < 0 ? Other() : number_unsigned(static_cast<std::uint64_t>(value));
  }
  bool number_unsigned(std::uint64_t value) {
    if (depth != 1 || record.Empty()) return Other();
    record.Last().kind = FlatValue::Kind::kCount;
    record.Last().count = value;
    return true;
  }
  bool number_float(double /*value*/, const std::string& /*text*/) { return Other(); }
  bool binary(std::vector<std::uint8_t>& /*value*/) { return Other(); }
  bool string(std::string& value) {
    if (record.Empty()) return Other();
    FlatValue& current = record.Last();
    if (depth == 1) {
      current.kind = FlatValue::Kind::kText;
      current.text.assign(value);
    } else if (depth == 2 && current.kind == FlatValue::Kind::kList) {
      current.texts.push_back(value);
    } else if (depth == 3 && (sourceKey == "name" || sourceKey == "sha256")) {
      (sourceKey == "name" ? current.sources.back().name : current.sources.back().sha256).assign(value);
    } else {
      return Other();
    }
    return true;
  }
  bool start_object(std::size_t /*elements*/) {
    if (depth == 0) {
      depth = 1;
      return true;
    }
    // A list holds texts or sources, never both.
    if (depth != 2 || record.Empty()) return Other();
    FlatValue& current = record.Last();
    if (!current.texts.empty() || current.kind == FlatValue::Kind::kOther) return Other();
    current.kind = FlatValue::Kind::kSources;
    current.sources.emplace_back();
    depth = 3;
    return true;
  }
  bool key(std::string& name) {
    if (depth == 3) {
      sourceKey.assign(name);
      return true;
    }
    if (depth != 1 || record.Find(name) != nullptr) return Other();
    record.Add(name);
    return true;
  }
  bool end_object() {
    --depth;
    return true;
  }
  bool start_array(std::size_t /*elements*/) {
    if (depth != 1 || record.Empty()) return Other();
    record.Last().kind = FlatValue::Kind::kList;
    depth = 2;
    return true;
  }
  bool end_array() {
    --depth;
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) {
    return Other();
  }
  // NOLINTEND(readability-identifier-naming)

 private:
  // Stops the parse: the line is no record of the ledger's.
  bool Other() {
    record.valid = false;
    return false;
  }

  FlatRecord& record;
  int depth = 0;
  std::string sourceKey;
};

// Reads one line into `record`, which keeps what it has allocated from the lines before.
void Parse(std::string_view line, FlatRecord& record) {
  record.Clear();
  FlatReader reader(record);
  if (!nlohmann::json::sax_parse(line.begin(), line.end(), &reader) || record.Empty()) record.valid = false;
}

// The fields of one record, each read only when it has the type the ledger writes: a hand-edited line
// with another type is a broken line, never a crash.
class Fields {
 public:
  explicit Fields(const FlatRecord& read) : record(read), ok(read.valid) {}
  // Valid until the record reads its next line.
  std::string_view View(const char* key) {
    const FlatValue* found = Found(key, FlatValue::Kind::kText);
    return found != nullptr ? std::string_view(found->text) : std::string_view();
  }
  std::string Text(const char* key) { return std::string(View(key)); }
  std::string Hex(const char* key, std::size_t length, bool mayBeEmpty = false) {
    const std::string_view text = View(key);
    if (!IsHex(text, length) && !(mayBeEmpty && text.empty())) ok = false;
    return std::string(text);
  }
  bool Flag(const char* key) {
    const FlatValue* found = Found(key, FlatValue::Kind::kFlag);
    return found != nullptr && found->flag;
  }
  // A flag that lines written before it was added do not hold.
  bool OptionalFlag(const char* key) { return record.Find(key) != nullptr && Flag(key); }
  bool Count(const char* key) { return Found(key, FlatValue::Kind::kCount) != nullptr; }
  std::vector<std::string> Texts(const char* key) {
    const FlatValue* found = Found(key, FlatValue::Kind::kList);
    return found != nullptr ? found->texts : std::vector<std::string>();
  }
  // An empty list reads as a list of texts: it is a list of sources too.
  std::vector<LedgerSource> Sources(const char* key) {
    const FlatValue* found = record.Find(key);
    if (found != nullptr && found->kind == FlatValue::Kind::kList && found->texts.empty()) return {};
    found = Found(key, FlatValue::Kind::kSources);
    if (found == nullptr) return {};
    for (const LedgerSource& source : found->sources) {
      if (!IsHex(source.sha256, 64)) ok = false;
    }
    return found->sources;
  }
  bool Ok() const { return ok; }

 private:
  const FlatValue* Found(const char* key, FlatValue::Kind kind) {
    const FlatValue* found = record.Find(key);
    if (found == nullptr || found->kind != kind) {
      ok = false;
      return nullptr;
    }
    return found;
  }

  const FlatRecord& record;
  bool ok;
};

struct Superseding {
  std::string identity;
  std::string by;
};
struct SetAside {};
struct Limits {
  LedgerLimits limits;
};
struct Checkpoint {
  std::string keyId;
  std::uint64_t line = 0;
  std::string signature;
};
// What one line records, read without the lines before it; monostate where it is no record the ledger
// writes after its first line.
using LineRecord = std::variant<std::monostate, LedgerLicence, LedgerReceived, Superseding, SetAside, Checkpoint,
                                LedgerRetired, LedgerMove, Limits>;

// A count the line may leave out.
std::optional<std::uint64_t> OptionalCount(const FlatRecord& json, const char* key, bool& ok) {
  const FlatValue* found = json.Find(key);
  if (found == nullptr) return std::nullopt;
  if (found->kind != FlatValue::Kind::kCount) ok = false;
  return found->count;
}

LineRecord Extract(const FlatRecord& json) {
  Fields fields(json);
  const std::string_view record = fields.View("record");
  if (record == "licence") {
    LedgerLicence licence;
    licence.identity = fields.Hex("identity", 64);
    licence.file = fields.Text("file");
    licence.outside = fields.OptionalFlag("outside");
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
    licence.features = fields.Texts("features");
    licence.from = fields.Sources("from");
    if (!fields.Ok() || (licence.match != "exact" && licence.match != "tolerant")) return {};
    return licence;
  }
  if (record == "received") {
    LedgerReceived received;
    received.source.name = fields.Text("name");
    received.source.sha256 = fields.Hex("sha256", 64);
    received.licence = fields.Hex("licence", 64, true);
    received.refusal = fields.Text("refusal");
    // A file gives a licence or a refusal.
    if (!fields.Ok() || received.licence.empty() == received.refusal.empty()) return {};
    return received;
  }
  if (record == "superseded") {
    Superseding superseding{fields.Hex("identity", 64), fields.Hex("by", 64)};
    const std::string_view why = fields.View("why");
    fields.View("moved");
    if (!fields.Ok() || (why != kSupersededByRenewal && why != kSupersededByCorrection)) return {};
    return superseding;
  }
  if (record == "retired") {
    LedgerRetired retired{fields.Hex("identity", 64), fields.Text("when"), fields.Text("reason"), fields.Text("moved")};
    if (fields.Ok() && !retired.when.empty()) return retired;
    return {};
  }
  if (record == "move") {
    LedgerMove move{fields.Hex("old", 64), fields.Hex("new", 64),   fields.Text("when"),
                    fields.Flag("lost"),   fields.Text("override"), fields.Text("moved")};
    if (fields.Ok() && !move.when.empty()) return move;
    return {};
  }
  if (record == "limits") {
    bool ok = fields.Ok();
    Limits limits{{OptionalCount(json, "moves", ok), OptionalCount(json, "lost", ok), fields.Text("when")}};
    if (ok && fields.Ok()) return limits;
    return {};
  }
  if (record == "set-aside") {
    fields.View("file");
    if (fields.Count("bytes") && fields.Ok()) return SetAside{};
  }
  if (record == "checkpoint") {
    Checkpoint checkpoint{fields.Hex("key", 16), 0, fields.Text("signature")};
    const FlatValue* line = json.Find("line");
    if (line != nullptr && line->kind == FlatValue::Kind::kCount) checkpoint.line = line->count;
    if (fields.Ok() && checkpoint.line > 0 && !checkpoint.signature.empty()) return checkpoint;
  }
  return {};
}

// Applies a record in the ledger's order, which is where the licences it names are known; false when the
// line is no record the ledger writes.
bool Apply(LineRecord&& record, LedgerState& state) {
  if (auto* licence = std::get_if<LedgerLicence>(&record)) {
    if (state.byIdentity.count(licence->identity)) return false;
    const std::size_t index = state.licences.size();
    const LedgerLicence& kept = state.licences.emplace_back(std::move(*licence));
    state.byIdentity.emplace(kept.identity, index);
    state.byHwid[kept.hwid].push_back(index);
    // The run records each file's answer right after the licence: where a crash cut that record off, the
    // licence's own still says what the file gave.
    if (!kept.test) {
      for (const LedgerSource& source : kept.from) {
        state.received.try_emplace(source.sha256, LedgerReceived{source, kept.identity, {}});
      }
    }
    return true;
  }
  if (auto* received = std::get_if<LedgerReceived>(&record)) {
    if (!received->licence.empty() && !state.byIdentity.count(received->licence)) return false;
    const std::string sha256 = received->source.sha256;
    state.received[sha256] = std::move(*received);
    return true;
  }
  if (const auto* superseding = std::get_if<Superseding>(&record)) {
    const auto& [identity, by] = *superseding;
    if (!state.byIdentity.count(identity) || !state.byIdentity.count(by) || identity == by) return false;
    state.supersededBy[identity] = by;
    return true;
  }
  // A licence is retired once, and only one the ledger knows that is no test licence: a retired licence is
  // never current again.
  const auto retirable = [&state](const std::string& identity) {
    const LedgerLicence* licence = state.Find(identity);
    return licence != nullptr && !licence->test && !state.retired.count(identity);
  };
  if (auto* retired = std::get_if<LedgerRetired>(&record)) {
    if (!retirable(retired->identity)) return false;
    const std::string identity = retired->identity;
    state.retired[identity] = std::move(*retired);
    return true;
  }
  if (auto* move = std::get_if<LedgerMove>(&record)) {
    if (!retirable(move->old) || !state.byIdentity.count(move->newIdentity) || move->old == move->newIdentity ||
        state.movedFrom.count(move->newIdentity)) {
      return false;
    }
    state.retired[move->old] = {move->old, move->when, MovedReason(move->newIdentity), move->moved};
    state.movedFrom[move->newIdentity] = state.moves.size();
    state.moves.push_back(std::move(*move));
    return true;
  }
  if (auto* limits = std::get_if<Limits>(&record)) {
    state.limits = std::move(limits->limits);
    return true;
  }
  if (std::holds_alternative<Checkpoint>(record)) {
    state.licencesAtCheckpoint = state.licences.size();
    state.checkpointed = true;
    return true;
  }
  return std::holds_alternative<SetAside>(record);
}

// A line after the first, read on its own: all but how it stands to the lines before it.
struct ReadLine {
  bool flat = false;  // one of the ledger's flat objects
  bool namesPrevious = false;
  std::string previous;
  LineRecord record;
  std::string sha256;  // what the next line names
};

// Each thread reads with its own: the record it parses into and its hash keep what they hold.
class LineReader {
 public:
  void Read(std::string_view line, ReadLine& into) {
    Parse(line, json);
    into.flat = json.valid;
    if (!into.flat) return;
    const FlatValue* previous = json.Find("prev");
    into.namesPrevious = previous != nullptr && previous->kind == FlatValue::Kind::kText;
    if (into.namesPrevious) into.previous = previous->text;
    into.record = Extract(json);
    into.sha256 = sha256.Hex(line);
  }

  FlatRecord json;
  Sha256Series sha256;
};

constexpr std::size_t kChunkLines = 512;
constexpr unsigned kMostThreads = 8;

// A year's ledger is read on several cores: parsing and hashing a line needs no other line, so the lines
// are read a chunk at a time by whichever thread is free, while the caller applies the chunks in order
// and reads chunks itself whenever the next one is not ready.
class ChunkedReading {
 public:
  ChunkedReading(std::span<const std::string_view> whole, unsigned most)
      : lines(whole), chunks((whole.size() + kChunkLines - 1) / kChunkLines) {
    const std::size_t helpers =
        std::min<std::size_t>(std::clamp(most, 1U, kMostThreads) - 1, chunks.empty() ? 0 : chunks.size() - 1);
    for (std::size_t i = 0; i < helpers; ++i) {
      threads.emplace_back([this] {
        LineReader reader;
        while (ReadNext(reader)) {
        }
      });
    }
  }
  ChunkedReading(const ChunkedReading&) = delete;
  ChunkedReading& operator=(const ChunkedReading&) = delete;
  // The helpers stop after the chunk in hand: a broken line ends the reading early.
  ~ChunkedReading() {
    next.store(chunks.size());
    for (std::thread& thread : threads) thread.join();
  }

  std::size_t Size() const { return chunks.size(); }

  // The lines of chunk `index`, read. The caller moves what it keeps out of them, then lets them go.
  std::vector<ReadLine>& Take(std::size_t index, LineReader& reader) {
    while (!Done(index) && ReadNext(reader)) {
    }
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return chunks[index].done; });
    return chunks[index].lines;
  }

 private:
  struct Chunk {
    std::vector<ReadLine> lines;
    bool done = false;  // under the mutex
  };

  bool Done(std::size_t index) {
    const std::lock_guard lock(mutex);
    return chunks[index].done;
  }

  bool ReadNext(LineReader& reader) {
    const std::size_t index = next.fetch_add(1);
    if (index >= chunks.size()) return false;
    const std::size_t first = index * kChunkLines;
    const std::size_t count = std::min(kChunkLines, lines.size() - first);
    std::vector<ReadLine> read(count);
    for (std::size_t i = 0; i < count; ++i) reader.Read(lines[first + i], read[i]);
    {
      const std::lock_guard lock(mutex);
      chunks[index].lines = std::move(read);
      chunks[index].done = true;
    }
    ready.notify_all();
    return true;
  }

  std::span<const std::string_view> lines;
  std::vector<Chunk> chunks;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable ready;
  std::vector<std::thread> threads;
};

std::string NotARecord(std::size_t number) {
  return "line " + std::to_string(number) + " is not one of the ledger's records: it was edited";
}

}  // namespace

const LedgerLicence* LedgerState::Find(std::string_view identity) const {
  const auto found = byIdentity.find(identity);
  return found == byIdentity.end() ? nullptr : &licences[found->second];
}

std::string LedgerLineSha256(std::string_view lineWithEnd) { return Sha256Hex(WithoutLineEnd(lineWithEnd)); }

std::string LedgerLineSha256(std::string_view lineWithEnd, Sha256Series& series) {
  return series.Hex(WithoutLineEnd(lineWithEnd));
}

LedgerReading ReadLedger(std::string_view bytes, bool stopAtLastWholeLine, unsigned threads) {
  LedgerReading reading;
  // Each whole line without its line end; what follows the last one is a line cut off or in the making.
  std::vector<std::string_view> lines;
  for (std::size_t at = 0, end = 0; (end = bytes.find('\n', at)) != std::string_view::npos; at = end + 1) {
    lines.push_back(bytes.substr(at, end - at));
  }
  const auto lineName = [](std::size_t number) { return "line " + std::to_string(number); };
  if (std::string converted = LedgerConversion(bytes); !converted.empty()) {
    reading.error = std::move(converted);
    return reading;
  }
  const auto cutOff = [&] {
    if (reading.wholeBytes < bytes.size() && !stopAtLastWholeLine) {
      reading.error = lineName(reading.lines + 1) + " is cut off (a crash or power loss while it was written)";
      reading.cutOff = true;
    }
  };
  if (lines.empty()) {
    cutOff();
    if (bytes.empty()) reading.error = "the ledger is empty: line 1 is missing";
    return reading;
  }

  LineReader reader;
  Parse(lines[0], reader.json);
  if (!reader.json.valid) {
    reading.error = NotARecord(1);
    return reading;
  }
  Fields header(reader.json);
  const bool isHeader = header.View("record") == "ledger";
  reading.state.keyId = header.Hex("key", 16);
  header.View("created");
  if (!isHeader || !header.Ok() || reader.json.Find("prev") != nullptr) {
    reading.error = "line 1 is not the ledger's first line: it was edited, or lines before it deleted";
    return reading;
  }
  reading.lastLineSha256 = reader.sha256.Hex(lines[0]);
  reading.lines = 1;
  reading.wholeBytes = lines[0].size() + 1;

  // Room for every line's record at once: a year's maps are not rebuilt as they grow.
  reading.state.byIdentity.reserve(lines.size());
  reading.state.byHwid.reserve(lines.size());
  reading.state.received.reserve(lines.size());
  ChunkedReading chunked{std::span(lines).subspan(1), threads};
  for (std::size_t index = 0; index < chunked.Size(); ++index) {
    std::vector<ReadLine>& chunk = chunked.Take(index, reader);
    for (ReadLine& line : chunk) {
      const std::size_t number = reading.lines + 1;
      if (!line.flat) {
        reading.error = NotARecord(number);
        return reading;
      }
      if (!line.namesPrevious || line.previous != reading.lastLineSha256) {
        const std::string before = lineName(number - 1);
        reading.error = lineName(number);
        reading.error.append(" does not follow ").append(before).append(": ").append(before);
        reading.error.append(" was edited, or lines were deleted or moved before ").append(lineName(number));
        return reading;
      }
      if (const auto* checkpoint = std::get_if<Checkpoint>(&line.record)) {
        // Verified as the ledger's key signed it at this line: a checkpoint moved or claiming another key fails.
        reading.checkpoints.push_back(
            {number, LedgerCheckpointText(reading.state.keyId, number, line.previous), checkpoint->signature});
      }
      if (!Apply(std::move(line.record), reading.state)) {
        reading.error = NotARecord(number);
        return reading;
      }
      reading.lastLineSha256 = std::move(line.sha256);
      reading.wholeBytes += lines[number - 1].size() + 1;
      reading.lines = number;
    }
    std::vector<ReadLine>().swap(chunk);
  }
  cutOff();
  return reading;
}

void ApplyLedgerLine(std::string_view lineWithEnd, LedgerState& state) {
  FlatRecord json;
  Parse(WithoutLineEnd(lineWithEnd), json);
  Apply(Extract(json), state);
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
  if (licence.outside) json["outside"] = true;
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

std::string LedgerRetiredLine(const LedgerRetired& retired, std::string_view previous) {
  Json json;
  json["record"] = "retired";
  json["identity"] = retired.identity;
  json["when"] = retired.when;
  json["reason"] = retired.reason;
  json["moved"] = retired.moved;
  return Line(json, previous);
}

// Whether it was lost comes first: the part of a line that a crash leaves says the most.
std::string LedgerMoveLine(const LedgerMove& move, std::string_view previous) {
  Json json;
  json["record"] = "move";
  json["lost"] = move.lost;
  json["old"] = move.old;
  json["new"] = move.newIdentity;
  json["when"] = move.when;
  json["override"] = move.override;
  json["moved"] = move.moved;
  return Line(json, previous);
}

std::string LedgerLimitsLine(const LedgerLimits& limits, std::string_view previous) {
  Json json;
  json["record"] = "limits";
  if (limits.moves) json["moves"] = *limits.moves;
  if (limits.lost) json["lost"] = *limits.lost;
  json["when"] = limits.when;
  return Line(json, previous);
}

std::string MovedReason(std::string_view newIdentity) { return "moved to " + std::string(newIdentity); }

std::string LedgerSetAsideLine(std::string_view file, std::size_t bytes, std::string_view previous) {
  Json json;
  json["record"] = "set-aside";
  json["file"] = file;
  json["bytes"] = bytes;
  return Line(json, previous);
}

std::string LedgerCheckpointText(std::string_view keyId, std::size_t line, std::string_view previous) {
  std::string text = "MVHWID-LEDGER-CHECKPOINT-1\nkey=";
  text.append(keyId).append("\nline=").append(std::to_string(line)).append("\nprev=").append(previous);
  return text + "\n";
}

std::string LedgerCheckpointLine(std::string_view keyId, std::size_t line, std::string_view signature,
                                 std::string_view previous) {
  Json json;
  json["record"] = "checkpoint";
  json["key"] = keyId;
  json["line"] = line;
  json["signature"] = signature;
  return Line(json, previous);
}

std::string LedgerConversion(std::string_view bytes) {
  constexpr std::string_view kUndo = " ('dos2unix FILE' undoes it, or the copy in the backup)";
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return "it starts with a byte-order mark, which an editor such as Notepad adds when it saves: the ledger is "
           "UTF-8 without one" +
           std::string(kUndo);
  }
  const std::size_t end = bytes.find('\n');
  if (end != std::string_view::npos && end > 0 && bytes[end - 1] == '\r') {
    return "its lines end in CR LF, as git's autocrlf or an editor converts text files: the ledger's lines end in "
           "LF alone" +
           std::string(kUndo);
  }
  return {};
}
