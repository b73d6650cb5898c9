#include "identity_normaliser.h"
#include "identity_sources.h"

IdentityValues CollectIdentityValues(const IdentitySources& sources) {
  IdentityValues values;
  // The order of reading is fixed (GUID, CPU, system UUID); it differs from the order of the keys.
  values.machineGuid = NormalizeIdentityValue(sources.readMachineGuid());
  values.cpuBrand = NormalizeIdentityValue(sources.readCpuBrandString());
  values.systemUuid = NormalizeIdentityValue(sources.readSystemUuid());
  if (!IsUsableUuidText(values.systemUuid)) values.systemUuid = "NA";
  return values;
}
