#pragma once
// Starts tools/update-server on 127.0.0.1 with a free port for one test (Windows
// tests under Wine). Wine starts the Linux python3 directly; its process handle
// cannot be waited for, so the server is ended by a request and, should the test
// die, by its own idle time-out. The server's folder lives under the Linux /tmp,
// reached from Wine as Z:\tmp, so both sides name the same files.
#include <windows.h>
#include <wininet.h>

#include <string>

#include "util/uUtils.h"
#include "util/win32/uHandles.h"

// Which key the server signs what it serves with: the build's trusted test key
// (keys/CMakeLists.txt), the second key no build trusts, or none.
enum class TServerSigning { TestKey, OtherKey, None };

class TUpdateServer {
public:
  // extraArguments: further options of update_server.py (faults, announcements).
  explicit TUpdateServer(const std::string& extraArguments = "", TServerSigning signing = TServerSigning::TestKey) {
    static int counter = 0;
    const std::string tag = "nb-update-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    unixDir_ = "/tmp/" + tag;
    dir_ = "Z:\\tmp\\" + tag + "\\";
    CreateDirectoryA(dir_.c_str(), nullptr);
    CreateDirectoryA((dir_ + "updates").c_str(), nullptr);
    // Arguments reach the Linux program unchanged: Linux paths.
    const std::string script = std::string(NB_SOURCE_DIR) + "/tools/update-server/update_server.py";
    std::string command = "Z:\\usr\\bin\\python3 " + script + " --quiet --port 0 --idle-exit 120 --root " +
                          unixDir_ + " --port-file " + unixDir_ + "/port --log " + unixDir_ + "/requests.log " +
                          extraArguments;
    if (signing != TServerSigning::None) {
      command += std::string(" --sign-key ") + NB_BINARY_DIR +
                 (signing == TServerSigning::TestKey ? "/update-test-key.pem" : "/update-other-key.pem");
    }
    // Its standard streams are the null device, given explicitly: left to
    // inherit this program's, Wine hands the Linux process the file
    // descriptors behind them and closes its own cached ones after starting
    // it, and this program's later output (and, under Xvfb, its display
    // connection) was lost.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    TFileHandle nul(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul.get();
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info)) {
      return;
    }
    TKernelHandle process(info.hProcess), thread(info.hThread);
    for (int i = 0; i < 200 && port_ == 0; ++i) {  // up to 10 s for Python to start
      Sleep(50);
      const TReadFileResult read = ReadFileToString(dir_ + "port");
      if (read.ok() && !read.data.empty()) port_ = std::atoi(read.data.c_str());
    }
  }
  ~TUpdateServer() {
    if (port_ != 0) Request("__quit");
    // The folder's files: the update files the test made, the log and the port.
    for (const std::string& name : ListMatchingFiles(dir_ + "updates\\", "*")) DeleteFileA(name.c_str());
    for (const std::string& name : ListMatchingFiles(dir_, "*")) DeleteFileA(name.c_str());
    RemoveDirectoryA((dir_ + "updates").c_str());
    RemoveDirectoryA(dir_.c_str());
  }
  TUpdateServer(const TUpdateServer&) = delete;
  TUpdateServer& operator=(const TUpdateServer&) = delete;

  bool ok() const { return port_ != 0; }
  int port() const { return port_; }
  std::string Url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }
  // The folder (Windows path, ending with "\") holding updates\ and the request log.
  const std::string& dir() const { return dir_; }
  const std::string& unixDir() const { return unixDir_; }
  // Every request head received so far, as received, each ended by an empty line.
  std::string Requests() const { return ReadFileToString(dir_ + "requests.log").data; }

  // A plain GET that does not go through the client under test.
  std::string Request(const std::string& path) const {
    TInternetHandle root(InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    TInternetHandle url(InternetOpenUrlA(root.get(), Url(path).c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0));
    std::string body;
    char buffer[4096];
    DWORD read = 0;
    while (url && InternetReadFile(url.get(), buffer, sizeof buffer, &read) && read > 0) body.append(buffer, read);
    return body;
  }

private:
  std::string dir_;
  std::string unixDir_;
  int port_ = 0;
};
