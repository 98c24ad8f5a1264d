#pragma once
// What an HTTP request of the update client ends with, and the bounds every
// request runs under. Portable: the update run's logic reads these without
// knowing which client carried the request.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "zip/uZip.h"

// Most redirections followed for one request; the sixth ends it as an error.
inline constexpr int kHttpMaxRedirects = 5;
// Largest body kept in memory. Every body the program asks for is an update
// file (a database container, whose entries are capped at the same size), a
// list of names or a five-line announcement; a server sending more is broken or
// hostile and must not exhaust a 32-bit address space.
inline constexpr std::size_t kHttpMaxBodyBytes = kMaxZipEntrySize;
// Time to open a connection: a local or distant update server answers within
// seconds; an address that swallows packets must not hold the run for minutes.
inline constexpr std::chrono::milliseconds kHttpConnectTimeout{15000};
// Longest silence while waiting for the answer or the next piece of the body.
inline constexpr std::chrono::milliseconds kHttpReceiveTimeout{30000};
// Longest a whole request may take, however it trickles: a server that sends a
// byte just before every receive timeout would otherwise never end. A full-size
// body at a slow 100 KiB/s takes about eleven minutes.
inline constexpr std::chrono::milliseconds kHttpRequestDeadline{15 * 60 * 1000};

// The bounds of one request. The program always uses kHttpLimits; tests shorten them.
struct THttpLimits {
  std::chrono::milliseconds connectTimeout = kHttpConnectTimeout;
  std::chrono::milliseconds receiveTimeout = kHttpReceiveTimeout;
  std::chrono::milliseconds deadline = kHttpRequestDeadline;
  std::size_t maxBodyBytes = kHttpMaxBodyBytes;
};
inline constexpr THttpLimits kHttpLimits{};

// Error codes of a finished request besides the system's own (WinINet) codes.
// Values in the range Windows leaves to applications (bit 29 set).
enum THttpError : std::uint32_t {
  kHttpOk = 0,
  kHttpErrorTooManyRedirects = 0x20000001,
  kHttpErrorBodyTooLarge = 0x20000002,
  kHttpErrorDeadline = 0x20000003,
  kHttpErrorBadAddress = 0x20000004,   // not an http:// or https:// address
  kHttpErrorBadProxy = 0x20000005,     // proxy port not a number from 1 to 65535
  kHttpErrorBusy = 0x20000006,         // a request of this client is still running
  kHttpErrorCancelled = 0x20000007,    // the client was closed during the request
  kHttpErrorIncomplete = 0x20000008,   // the body is shorter or longer than its Content-Length
  kHttpErrorNoCompletionQueue = 0x20000009,  // the client has nothing to complete an asynchronous request through
};

// How a request ended. errorCode 0 means an answer arrived (statusCode and
// reasonPhrase are the server's, whatever the status); otherwise statusCode is
// 0 and reasonPhrase says what went wrong, for the update log.
struct THttpResult {
  std::uint32_t errorCode = kHttpOk;
  int statusCode = 0;
  std::string reasonPhrase;
  std::string body;
  bool ok() const noexcept { return errorCode == kHttpOk && statusCode == 200; }
};
