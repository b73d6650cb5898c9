#include "stated_identity.h"

#include <algorithm>
#include <vector>

#include "component_digest.h"

namespace {

// The desk asks for each file of a run: the digests are worked out once, unless hashing failed.
bool IsNothingReadHwid(std::string_view hwid) {
  static const std::string computed = NothingReadHwid();
  return hwid == (computed.empty() ? NothingReadHwid() : computed);
}

}  // namespace

bool IsSharedSystemUuidDigest(std::string_view digest) {
  // The desk asks for every file of a run: worked out once, unless hashing failed.
  static const std::vector<std::string> computed = SharedSystemUuidDigests();
  const std::vector<std::string> again = computed.empty() ? SharedSystemUuidDigests() : std::vector<std::string>{};
  const std::vector<std::string>& digests = computed.empty() ? again : computed;
  return std::binary_search(digests.begin(), digests.end(), digest);
}

StatedIdentity StatedIdentityOf(const ReceivedFile& file) {
  StatedIdentity identity;
  identity.nothingRead = !file.reading.fields.hwid.empty() && IsNothingReadHwid(file.reading.fields.hwid);
  if (file.kind != ReceivedKind::kReport) return identity;
  identity.components = true;
  const auto read = [&file](std::size_t index) { return file.components[index].state == "read"; };
  identity.guid = read(0);
  // A report made before the program knew a board family says "read": its digest tells, where it can.
  identity.sharedSystemUuid =
      file.components[1].state == "shared" || (read(1) && IsSharedSystemUuidDigest(file.components[1].digest));
  identity.systemUuid = read(1) && !identity.sharedSystemUuid;
  identity.cpu = read(2);
  return identity;
}

std::string NoIdentityReason(const StatedIdentity& identity) {
  if (identity.nothingRead) {
    return "the HWID is that of a machine that reads none of its values: a licence for it would hold on every such "
           "machine";
  }
  if (!identity.components || identity.guid || identity.systemUuid) return {};
  if (identity.sharedSystemUuid) {
    return "the machine reads no MachineGuid, and its board's UUID is a firmware default that many boards share: it "
           "has no identity of its own";
  }
  return "the machine reads neither its MachineGuid nor its board's UUID: it has no identity of its own";
}

std::string NoTolerantReason(const StatedIdentity& identity) {
  if (!identity.components) return "an export holds no component digests: a tolerant licence needs a report";
  if (identity.sharedSystemUuid) {
    return "the board's UUID is a firmware default that many boards share: a tolerant licence needs the board's own";
  }
  if (!identity.systemUuid) return "the board's UUID is not read: a tolerant licence needs it";
  if (!identity.guid && !identity.cpu) {
    return "neither the MachineGuid nor the CPU is read: a tolerant licence needs one of them beside the board's UUID";
  }
  return {};
}
