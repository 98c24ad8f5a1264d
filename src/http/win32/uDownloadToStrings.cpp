/*
 * Both functions run a blocking request through THttpCli::Execute with the list limits. The line
 * form splits only a result that passed ok(), so an answer other than 200 counts as a failure.
 */
#include "http/win32/uDownloadToStrings.h"

#include "http/win32/uHttpCli.h"
#include "util/uUtils.h"

THttpResult DownloadToString(const std::string& url, std::size_t maxBytes, const std::string& acceptLanguage) {
  return THttpCli::Execute(url, acceptLanguage, ListLimits(maxBytes));
}

bool DownloadToStrings(const std::string& url, std::vector<std::string>* lines, std::size_t maxBytes,
                       THttpResult* failure) {
  if (!lines) return false;
  THttpResult result = DownloadToString(url, maxBytes);
  if (!result.ok()) {
    if (failure) *failure = std::move(result);
    return false;
  }
  *lines = SplitLines(result.body);
  return true;
}
