// The HTTP client against the update server started by the test on 127.0.0.1:
// what it sends, redirections, error statuses, time-outs, the body cap, the
// proxy, and the asynchronous completion on the creating thread.
#include "http/win32/uHttpCli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/uHttpProxy.h"
#include "http/win32/uDownloadToStrings.h"
#include "support/uUpdateServer.h"
#include "util/uUtils.h"
#include "util/win32/uSystemError.h"

using namespace std::chrono_literals;

namespace {

// The proxy record is process-wide: every test starts and ends without a proxy.
class HttpCliTest : public ::testing::Test {
protected:
  void SetUp() override { HttpProxy() = {}; }
  void TearDown() override { HttpProxy() = {}; }
  static void Put(const TUpdateServer& server, const std::string& name, const std::string& data) {
    ASSERT_EQ(WriteStringToFile(server.dir() + "updates\\" + name, data), TFileError::None);
  }
  // Short bounds, so the time-out cases take seconds.
  static THttpLimits Quick() {
    THttpLimits limits;
    limits.connectTimeout = 2000ms;
    limits.receiveTimeout = 1500ms;
    limits.deadline = 20000ms;
    return limits;
  }
};

TEST_F(HttpCliTest, SendsAnHttp10GetWithTheFixedHeaders) {
  TUpdateServer server;
  ASSERT_TRUE(server.ok());
  Put(server, "hello.db1", "hello body");
  THttpCli cli;
  cli.URL = server.Url("updates/hello.db1");
  EXPECT_EQ(cli.Get(), 0u);
  EXPECT_EQ(cli.StatusCode(), 200);
  EXPECT_EQ(cli.ReasonPhrase(), "OK");
  EXPECT_EQ(cli.RcvdData(), "hello body");

  cli.AcceptLanguage = "****";
  EXPECT_EQ(cli.Get(), 0u);
  const std::string log = server.Requests();
  const std::size_t second = log.find("GET /updates/hello.db1", 1);
  ASSERT_NE(second, std::string::npos) << log;
  const std::string first = log.substr(0, second), later = log.substr(second);
  for (const std::string& head : {first, later}) {
    EXPECT_EQ(head.rfind("GET /updates/hello.db1 HTTP/1.0\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nUser-Agent: Ambervale\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"),
              std::string::npos)
        << head;
    EXPECT_EQ(head.find("Pragma"), std::string::npos) << head;
    EXPECT_EQ(head.find("Cookie"), std::string::npos) << head;
  }
  EXPECT_EQ(first.find("Accept-Language"), std::string::npos) << first;
  EXPECT_NE(later.find("\r\nAccept-Language: ****\r\n"), std::string::npos) << later;
}

TEST_F(HttpCliTest, FollowsFiveRedirectionsAndRefusesTheSixth) {
  TUpdateServer server("--fault updates/five.db1=redirect:5 --fault updates/six.db1=redirect:6");
  ASSERT_TRUE(server.ok());
  Put(server, "five.db1", "after five");
  Put(server, "six.db1", "after six");
  const THttpResult five = THttpCli::Execute(server.Url("updates/five.db1"), "");
  EXPECT_EQ(five.errorCode, 0u) << five.reasonPhrase;
  EXPECT_EQ(five.statusCode, 200);
  EXPECT_EQ(five.body, "after five");
  const THttpResult six = THttpCli::Execute(server.Url("updates/six.db1"), "");
  EXPECT_EQ(six.errorCode, kHttpErrorTooManyRedirects);
  EXPECT_EQ(six.reasonPhrase, "Too many redirections");
  EXPECT_TRUE(six.body.empty());
}

TEST_F(HttpCliTest, ErrorStatusesArriveWithTheirReasonPhrases) {
  TUpdateServer server("--fault updates/boom.db1=500");
  ASSERT_TRUE(server.ok());
  struct Case {
    std::string path;
    int status;
    std::string reason;
  };
  const Case cases[] = {{"updates/missing.db1", 404, "Not Found"}, {"updates/boom.db1", 500, "Internal Server Error"}};
  for (const Case& c : cases) {
    const THttpResult result = THttpCli::Execute(server.Url(c.path), "");
    EXPECT_EQ(result.errorCode, 0u) << c.path;
    EXPECT_EQ(result.statusCode, c.status) << c.path;
    EXPECT_EQ(result.reasonPhrase, c.reason) << c.path;
    EXPECT_FALSE(result.ok());
  }
}

TEST_F(HttpCliTest, SilentServersEndInTimeOuts) {
  TUpdateServer server("--fault updates/slow.db1=slow:30 --fault updates/stall.db1=stall:30");
  ASSERT_TRUE(server.ok());
  for (const char* path : {"updates/slow.db1", "updates/stall.db1"}) {
    const DWORD start = GetTickCount();
    const THttpResult result = THttpCli::Execute(server.Url(path), "", Quick());
    EXPECT_NE(result.errorCode, 0u) << path;
    EXPECT_EQ(result.statusCode, 0) << path;
    EXPECT_FALSE(result.reasonPhrase.empty()) << path;
    EXPECT_LT(GetTickCount() - start, 15000u) << path;
  }
}

TEST_F(HttpCliTest, ABodyPastTheCapIsAnError) {
  TUpdateServer server("--fault updates/big.db1=big:3000000");
  ASSERT_TRUE(server.ok());
  THttpLimits limits = Quick();
  limits.maxBodyBytes = 1000000;
  const THttpResult result = THttpCli::Execute(server.Url("updates/big.db1"), "", limits);
  EXPECT_EQ(result.errorCode, kHttpErrorBodyTooLarge);
  EXPECT_EQ(result.reasonPhrase, "The answer is too large");
  EXPECT_TRUE(result.body.empty());
  // A body of exactly the cap is kept.
  limits.maxBodyBytes = 3000000;
  EXPECT_EQ(THttpCli::Execute(server.Url("updates/big.db1"), "", limits).body.size(), 3000000u);
}

TEST_F(HttpCliTest, AddressesThatAreNotWebAddressesAreNotFetched) {
  for (const char* url : {"file:///C:/windows/win.ini", "C:\\windows\\win.ini", "ftp://127.0.0.1/x", ""}) {
    EXPECT_EQ(THttpCli::Execute(url, "").errorCode, kHttpErrorBadAddress) << url;
  }
}

TEST_F(HttpCliTest, GoesThroughTheProxyOfTheSettingsAtEveryRequest) {
  TUpdateServer origin;
  TUpdateServer proxy("--proxy-auth nbuser:s3cret");
  ASSERT_TRUE(origin.ok() && proxy.ok());
  Put(origin, "p.db1", "through the proxy");
  const std::string url = origin.Url("updates/p.db1");

  HttpProxy() = {"127.0.0.1", std::to_string(proxy.port()), "nbuser", "s3cret"};
  const THttpResult through = THttpCli::Execute(url, "");
  EXPECT_EQ(through.statusCode, 200) << through.reasonPhrase;
  EXPECT_EQ(through.body, "through the proxy");
  const std::string proxied = proxy.Requests();
  EXPECT_NE(proxied.find("GET " + url + " HTTP/1.0\r\n"), std::string::npos) << proxied;
  EXPECT_NE(proxied.find("Proxy-Authorization: Basic bmJ1c2VyOnMzY3JldA=="), std::string::npos) << proxied;

  HttpProxy().Password = "wrong";
  const THttpResult refused = THttpCli::Execute(url, "");
  EXPECT_EQ(refused.statusCode, 407);

  HttpProxy().Port = "80x";
  EXPECT_EQ(THttpCli::Execute(url, "").errorCode, kHttpErrorBadProxy);

  // Proxy host empty: a direct connection; the proxy sees nothing more.
  const std::size_t before = proxy.Requests().size();
  HttpProxy() = {};
  EXPECT_EQ(THttpCli::Execute(url, "").body, "through the proxy");
  EXPECT_EQ(proxy.Requests().size(), before);
}

TEST_F(HttpCliTest, AsynchronousCompletionRunsOnTheCreatingThread) {
  TUpdateServer server("--fault updates/late.db1=slow:1");
  ASSERT_TRUE(server.ok());
  Put(server, "late.db1", "late body");
  THttpCli cli;
  cli.URL = server.Url("updates/late.db1");
  int calls = 0;
  DWORD thread = 0;
  std::string body;
  cli.OnRequestDone = [&](THttpCli& sender, THttpRequestKind, std::uint32_t error) {
    ++calls;
    thread = GetCurrentThreadId();
    body = sender.RcvdData();
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(sender.StatusCode(), 200);
  };
  ASSERT_TRUE(cli.GetASync());
  EXPECT_FALSE(cli.GetASync());  // one request at a time
  EXPECT_TRUE(cli.Busy());
  EXPECT_EQ(calls, 0);           // nothing before the message loop runs
  const DWORD start = GetTickCount();
  MSG message;
  while (calls == 0 && GetTickCount() - start < 20000) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(thread, GetCurrentThreadId());
  EXPECT_EQ(body, "late body");
  EXPECT_FALSE(cli.Busy());
}

// The first request ends and queues its completion; before this thread runs
// it, the request is cancelled and the next one started (a slow one). The late
// completion must find that its request is gone: it neither ends the next
// request early (waiting for that one's thread on this thread) nor raises an
// event for it.
TEST_F(HttpCliTest, ACancelledRequestsLateCompletionNeverFinishesTheNext) {
  TUpdateServer server("--fault updates/next.db1=slow:3");
  ASSERT_TRUE(server.ok());
  Put(server, "first.db1", "first body");
  Put(server, "next.db1", "next body");
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  THttpCli cli;
  std::vector<std::string> bodies;
  cli.OnRequestDone = [&](THttpCli& sender, THttpRequestKind, std::uint32_t) { bodies.push_back(sender.RcvdData()); };
  cli.URL = server.Url("updates/first.db1");
  ASSERT_TRUE(cli.GetASync());
  const DWORD start = GetTickCount();
  while ((HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) == 0 && GetTickCount() - start < 20000) Sleep(10);
  ASSERT_NE(HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE, 0u) << "the first request never completed";
  EXPECT_TRUE(cli.Cancel());
  cli.URL = server.Url("updates/next.db1");
  ASSERT_TRUE(cli.GetASync());

  const DWORD staleStart = GetTickCount();
  while (GetTickCount() - staleStart < 300) {
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(10);
  }
  EXPECT_LT(GetTickCount() - staleStart, 2000u);  // nothing waited for the slow request
  EXPECT_TRUE(bodies.empty());
  EXPECT_TRUE(cli.Busy());

  const DWORD nextStart = GetTickCount();
  while (bodies.empty() && GetTickCount() - nextStart < 20000) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  EXPECT_EQ(bodies, std::vector<std::string>{"next body"});
  EXPECT_FALSE(cli.Busy());
}

// Fails as the system does when it has no room for another window.
HWND WINAPI NoWindow(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

// A client without its completion queue still serves synchronous requests; an
// asynchronous one fails at once, saying why, and raises no event.
TEST_F(HttpCliTest, WithoutItsCompletionQueueGetStillWorksAndGetASyncSaysWhyItCannot) {
  TUpdateServer server;
  ASSERT_TRUE(server.ok());
  Put(server, "hello.db1", "hello body");
  THttpCli cli(&NoWindow);
  cli.URL = server.Url("updates/hello.db1");
  cli.OnRequestDone = [](THttpCli&, THttpRequestKind, std::uint32_t) { ADD_FAILURE() << "no event without a queue"; };
  EXPECT_FALSE(cli.GetASync());
  EXPECT_FALSE(cli.Busy());
  EXPECT_EQ(cli.ErrorCode(), kHttpErrorNoCompletionQueue);
  EXPECT_EQ(cli.ReasonPhrase(),
            "Cannot start a download: CreateWindowExA failed. " + SystemErrorText(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(cli.Get(), 0u);
  EXPECT_EQ(cli.RcvdData(), "hello body");
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

TEST_F(HttpCliTest, ClosingTheClientDuringARequestEndsIt) {
  TUpdateServer server("--fault updates/stall.db1=stall:60");
  ASSERT_TRUE(server.ok());
  const DWORD start = GetTickCount();
  {
    THttpCli cli;
    cli.Limits = Quick();
    cli.URL = server.Url("updates/stall.db1");
    cli.OnRequestDone = [](THttpCli&, THttpRequestKind, std::uint32_t) { ADD_FAILURE() << "no event after closing"; };
    ASSERT_TRUE(cli.GetASync());
    Sleep(300);
  }
  EXPECT_LT(GetTickCount() - start, 10000u);
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

TEST_F(HttpCliTest, DownloadToStringsReadsTheListAsLines) {
  TUpdateServer server("--fault updates/gone.txt=404");
  ASSERT_TRUE(server.ok());
  Put(server, "list.txt", "a.db1\r\nb.db2\nc.db3\r\n");
  std::vector<std::string> lines;
  EXPECT_FALSE(DownloadToStrings(server.Url("updates/list.txt"), nullptr, 1024));
  ASSERT_TRUE(DownloadToStrings(server.Url("updates/list.txt"), &lines, 1024));
  EXPECT_EQ(lines, (std::vector<std::string>{"a.db1", "b.db2", "c.db3"}));

  THttpResult failure;
  EXPECT_FALSE(DownloadToStrings(server.Url("updates/gone.txt"), &lines, 1024, &failure));
  EXPECT_EQ(failure.statusCode, 404);
  EXPECT_EQ(failure.reasonPhrase, "Not Found");

  EXPECT_FALSE(DownloadToStrings("file:///C:/windows/win.ini", &lines, 1024, &failure));
  EXPECT_EQ(failure.errorCode, kHttpErrorBadAddress);
}

TEST_F(HttpCliTest, DownloadToStringsRefusesABodyPastItsCap) {
  TUpdateServer server("--fault updates/big.txt=big:300000");
  ASSERT_TRUE(server.ok());
  std::vector<std::string> lines;
  THttpResult failure;
  EXPECT_FALSE(DownloadToStrings(server.Url("updates/big.txt"), &lines, 100000, &failure));
  EXPECT_EQ(failure.errorCode, kHttpErrorBodyTooLarge) << failure.reasonPhrase;
}

}  // namespace
