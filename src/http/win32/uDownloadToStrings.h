#pragma once
// The blocking GET of the update list through the system's URL download service
// (urlmon), with the system's own connection and proxy configuration rather
// than the program's. Bounded: a body above maxBytes or a request still running
// after kDownloadListDeadline ends as a failure.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "http/uHttpResult.h"

// Longest the list request may take. The answer is a few lines; the service has
// no time-out of its own that the program can set, so the request is left to
// end in the background and the run goes on without it.
inline constexpr std::chrono::milliseconds kDownloadListDeadline{120000};

// The whole body (ok() when the service delivered it with status 200). On
// failure statusCode is the server's status when one arrived, else 0, and
// reasonPhrase says what happened.
THttpResult DownloadToString(const std::string& url, std::size_t maxBytes);

// The body as lines (CR, LF or CR LF end a line); false when lines is null or
// the download failed. failure, when given, receives the failed result.
bool DownloadToStrings(const std::string& url, std::vector<std::string>* lines, std::size_t maxBytes,
                       THttpResult* failure = nullptr);
