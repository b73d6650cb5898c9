// The private key that keygen writes, as Windows reads its security back: the user who made it may read
// and write it, and no one else is granted anything. Under Wine this is the file's Unix mode as Wine
// shows it, with the LocalSystem entry Wine gives every file.
#include <windows.h>
// aclapi.h and sddl.h need the types of windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "export/test_files_win.h"
#include "licence_tool.h"

namespace {

std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "<no SID>";
  const std::string copy = text;
  LocalFree(text);
  return copy;
}

std::string TokenUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
  std::vector<DWORD> buffer(256);
  DWORD size = 0;
  const BOOL read =
      GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(DWORD)), &size);
  CloseHandle(token);
  return read ? SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid) : "";
}

TEST(LicenceKeyAccess, KeygenGrantsTheKeyToItsUserAlone) {
  const std::wstring folder = export_test::MakeTestFolder(L"key-access");
  LicenceToolSystem system = MakeLicenceToolSystem();
  system.writeOut = [](std::string_view) {};
  const std::wstring out = folder + L"\\vendor";
  ASSERT_EQ(RunLicenceTool({{"keygen", L"keygen"}, {"--out", L"--out"}, {"vendor", out}}, system), kExitDone);

  const std::string user = TokenUserSid();
  ASSERT_FALSE(user.empty());
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW((out + L".key").c_str(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                                  nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  const std::unique_ptr<void, decltype(&LocalFree)> held(descriptor, &LocalFree);
  EXPECT_EQ(SidText(owner), user);
  ASSERT_NE(dacl, nullptr) << "no DACL: everyone may read the key";

  ACCESS_MASK userAccess = 0;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&header)));
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
    const std::string sid = SidText(const_cast<DWORD*>(&ace->SidStart));
    if (sid == user) {
      userAccess |= ace->Mask;
    } else {
      EXPECT_EQ(sid, "S-1-5-18") << "granted to another than the user or LocalSystem";
    }
  }
  EXPECT_EQ(userAccess & FILE_GENERIC_READ, static_cast<ACCESS_MASK>(FILE_GENERIC_READ)) << "the user cannot read it";
  EXPECT_EQ(userAccess & FILE_GENERIC_WRITE, static_cast<ACCESS_MASK>(FILE_GENERIC_WRITE));
  export_test::RemoveFolder(folder);
}

}  // namespace
