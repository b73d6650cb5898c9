// What a received file says of the machine's identity, and so whether a licence can be bound to it. One
// place for the licence tool's refusals and the checker's notes, so that both say the same of a file.
#pragma once

#include <string>
#include <string_view>

#include "received_file.h"

struct StatedIdentity {
  bool components = false;        // a report: the four below are known
  bool guid = false;              // stated "read"
  bool systemUuid = false;        // stated "read", and no firmware default that many boards share
  bool sharedSystemUuid = false;  // stated "read", but such a firmware default
  bool cpu = false;               // stated "read"
  bool nothingRead = false;       // the HWID of a machine that reads none of its three values
};

// Whether a report's SYSUUID digest is that of a board UUID that many boards share and that can be listed
// (SharedSystemUuidDigests); false when hashing fails.
bool IsSharedSystemUuidDigest(std::string_view digest);

// For a file that gave an HWID: an export, a report or a pasted HWID.
StatedIdentity StatedIdentityOf(const ReceivedFile& file);

// Why no licence can hold on the machine at all, since it has no identity of its own (any licence would
// hold on every machine like it); empty when one can.
std::string NoIdentityReason(const StatedIdentity& identity);

// Why no tolerant licence can be bound to the file; empty when one can. An export states no components.
std::string NoTolerantReason(const StatedIdentity& identity);
