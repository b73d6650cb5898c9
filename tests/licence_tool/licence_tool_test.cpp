// The failures the command line cannot make on demand: the key provider and a write failing partway.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "licence_tool.h"

namespace {

std::set<NativePath> onDisk;
std::string errors;
NativePath failingPath;

std::string FakeWrite(const NativePath& path, std::string_view /*bytes*/, bool /*ownerOnly*/) {
  if (path == failingPath) return "no space left on device";
  onDisk.insert(path);
  return {};
}

LicenceToolSystem FakeSystem() {
  LicenceToolSystem system;
  system.utcNow = [] { return UtcTime{2026, 12, 7, 12, 0, 0}; };
  system.pathExists = [](const NativePath& path) { return onDisk.count(path) != 0; };
  system.writeNewFile = FakeWrite;
  system.removeFile = [](const NativePath& path) { onDisk.erase(path); };
  system.writeOut = [](std::string_view) {};
  system.writeErr = [](std::string_view text) { errors += text; };
  return system;
}

struct KeygenFault {
  const char* name;
  bool providerFails;
  const char* failingFile;
};

class KeygenFaults : public testing::TestWithParam<KeygenFault> {};

// Half a pair would make the next keygen refuse the name and leave a key without its public half.
TEST_P(KeygenFaults, LeaveNoFileAndOneLine) {
  onDisk.clear();
  errors.clear();
  failingPath = GetParam().failingFile;
  LicenceToolSystem system = FakeSystem();
  if (GetParam().providerFails) system.generateKeyPair = [] { return std::optional<LicenceKeyPair>(); };
  EXPECT_EQ(RunLicenceTool({{"keygen", "keygen"}, {"--out", "--out"}, {"k", "k"}}, system), kExitNotDone);
  EXPECT_TRUE(onDisk.empty());
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

INSTANTIATE_TEST_SUITE_P(Keygen, KeygenFaults,
                         testing::Values(KeygenFault{"provider", true, ""}, KeygenFault{"private", false, "k.key"},
                                         KeygenFault{"public", false, "k.pub"}),
                         [](const testing::TestParamInfo<KeygenFault>& row) { return std::string(row.param.name); });

}  // namespace
