#include "inventory/win32/uLoadedUsers.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "inventory/uUserHives.h"
#include "inventory/win32/uTolerantRead.h"
#include "util/win32/uHandles.h"
#include "util/win32/uRegViewAccess.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uWideText.h"

namespace {

// The account a SID names, "DOMAIN\name"; empty when the system does not know it.
std::string LookUpAccount(const std::string& sidText) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(Utf8ToWide(sidText).c_str(), &sid)) return {};
  const TLocalMemory owner(sid);
  wchar_t name[256], domain[256];
  DWORD nameLength = 256, domainLength = 256;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) return {};
  const std::string account = WideToUtf8(std::wstring_view(name, nameLength));
  return domainLength > 0 ? WideToUtf8(std::wstring_view(domain, domainLength)) + "\\" + account : account;
}

// The same, asked of the system once per SID in a process: a scan asks for each
// user's Run keys and classes, and for a domain account the system may have
// to ask a domain controller, which can take seconds when none answers.
std::string AccountOfSid(const std::string& sidText) {
  static std::mutex mutex;
  static std::map<std::string, std::string> known;
  {
    const std::lock_guard lock(mutex);
    if (const auto found = known.find(sidText); found != known.end()) return found->second;
  }
  std::string account = LookUpAccount(sidText);  // not under the lock: it may wait
  const std::lock_guard lock(mutex);
  return known.emplace(sidText, std::move(account)).first->second;
}

}  // namespace

std::string CurrentUserSid() {
  TKernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  alignas(TOKEN_USER) BYTE buffer[256];
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return {};
  wchar_t* sid = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) return {};
  const TLocalMemory owner(sid);
  return WideToUtf8(sid);
}

std::vector<TLoadedUser> OtherLoadedUsers(TCollector& collector) {
  std::vector<TLoadedUser> users;
  const TRegKey root = OpenKeyOrSkip(kRegUsers, "", collector).Key;
  if (!root) return users;
  std::vector<std::wstring> seen;  // the registry's names of the hives taken
  for (const std::string& hive :
       OtherUserHives(SubKeyNamesOrSkip(root.get(), RegPlaceName(kRegUsers, ""), collector), CurrentUserSid())) {
    // Opened as the rest of the walk opens it; a hive that does not open is noted.
    const TRegKey key = OpenSubKeyOrSkip(root.get(), hive, RegPlaceName(kRegUsers, hive), collector).Key;
    if (!key) continue;
    const std::wstring name = RegKeyObjectName(key.get());
    if (!name.empty() && std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    std::string account = AccountOfSid(hive);
    users.push_back({hive, account.empty() ? hive : std::move(account)});
  }
  return users;
}
