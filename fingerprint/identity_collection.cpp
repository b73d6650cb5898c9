#include "hwid_derivation.h"
#include "identity_normaliser.h"
#include "identity_sources.h"

IdentityValues ReadRawIdentityValues(const IdentitySources& sources) {
  IdentityValues raw;
  // The order of reading is fixed (GUID, CPU, system UUID); it differs from the order of the keys.
  raw.machineGuid = sources.readMachineGuid();
  raw.cpuBrand = sources.readCpuBrandString();
  raw.systemUuid = sources.readSystemUuid();
  return raw;
}

IdentityValues NormalizeIdentityValues(const IdentityValues& raw) {
  IdentityValues values;
  values.machineGuid = NormalizeIdentityValue(raw.machineGuid);
  values.cpuBrand = NormalizeIdentityValue(raw.cpuBrand);
  values.systemUuid = NormalizeIdentityValue(raw.systemUuid);
  if (!IsUsableUuidText(values.systemUuid)) values.systemUuid = "NA";
  return values;
}

IdentityValues CollectIdentityValues(const IdentitySources& sources) {
  return NormalizeIdentityValues(ReadRawIdentityValues(sources));
}

// Here rather than beside the derivation: a program that only hashes (the vendor's tools) then links
// none of the sources, and imports no registry call.
std::string ComputeMachineHwid() {
  const IdentityValues values = CollectIdentityValues();
  return DeriveHwid(ComposeFingerprintText(values.machineGuid, values.systemUuid, values.cpuBrand));
}
