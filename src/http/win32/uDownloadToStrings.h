#pragma once
// The blocking GET of the update list. It goes through the same WinINet client
// as the file downloads (uHttpCli), so it takes the program's proxy settings,
// follows at most kHttpMaxRedirects redirections, keeps the receive time-out,
// checks the body against its Content-Length and reports the server's own
// reason phrase; only its caps are its own (ListLimits).
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "http/uHttpResult.h"

// Longest the list request may take. The answer is a few lines.
inline constexpr std::chrono::milliseconds kDownloadListDeadline{120000};

// The bounds of a list request whose body may hold at most maxBytes.
constexpr THttpLimits ListLimits(std::size_t maxBytes) {
  THttpLimits limits;
  limits.deadline = kDownloadListDeadline;
  limits.maxBodyBytes = maxBytes;
  return limits;
}

// The whole body (ok() when it arrived whole with status 200). On failure
// statusCode is the server's status when one arrived, else 0, and
// reasonPhrase says what happened (the server's own phrase when it answered).
THttpResult DownloadToString(const std::string& url, std::size_t maxBytes, const std::string& acceptLanguage = "");

// The body as lines (CR, LF or CR LF end a line); false when lines is null or
// the download failed. failure, when given, receives the failed result.
bool DownloadToStrings(const std::string& url, std::vector<std::string>* lines, std::size_t maxBytes,
                       THttpResult* failure = nullptr);
