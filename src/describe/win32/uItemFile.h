#pragma once
// Everything the description window reads from an item's file, read in one pass:
// whether it exists, its version strings, its signature and its imports and
// exports listing. The window keeps the result per file, so stepping back and
// forth through the items reads no file twice.
#include <string>

#include "describe/uDescriptionPage.h"
#include "util/uVersionStrings.h"

struct TItemFileFacts {
  bool Exists = false;      // a regular file of that name
  bool VersionRead = false; // the file has version information that could be read
  TFileVersionStrings Version;
  TSignatureFacts Signature;
  std::string ImportExportHtml;  // the listing, or the inspector's message as text
};

// Never raises for a missing, unreadable or malformed file: those become facts.
TItemFileFacts InspectItemFile(const std::string& fileName);
