#pragma once
// Everything the description window reads from an item's file, read in one pass:
// whether it exists, its version strings, its signature and its imports and
// exports listing. The window keeps the result per file, so stepping back and
// forth through the items reads no file twice.
#include <string>

#include "describe/uDescriptionPage.h"
#include "util/uRegView.h"
#include "util/uVersionStrings.h"

struct TItemFileFacts {
  bool Exists = false;      // a regular file of that name
  bool VersionRead = false; // the file has version information that could be read
  TFileVersionStrings Version;
  TSignatureFacts Signature;
  std::string ImportExportHtml;  // the listing, or the inspector's message as text
};

// The file is the one the item's path names in the registry view the item was
// read in, opened by the path this process reaches it by (util/uViewPath.h):
// a 32-bit registration's System32 file is SysWOW64's. Never raises for a
// missing, unreadable or malformed file: those become facts.
TItemFileFacts InspectItemFile(const std::string& fileName, TRegView view);
