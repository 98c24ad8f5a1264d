#include "describe/win32/uItemFile.h"

#include "describe/GX_PeInfo.h"
#include "describe/win32/uFileSignature.h"
#include "util/win32/uWinFile.h"
#include "util/uUtils.h"
#include "util/win32/uFileVersion.h"
#include "util/win32/uSystemDirs.h"

namespace {

// The PE inspector's listing; a file that is not an image (a script or text file
// a startup entry runs, a truncated download) shows the inspector's message in
// the listing's place. This is the one place the window swallows that error:
// the page is the right place for it, and the window stays usable.
std::string ListingOf(const std::string& fileName) {
  try {
    const TPEFileInfo info(fileName, 0, OpenWinFile);
    return ImportExportHtml(info);
  } catch (const EPEFileError& e) {
    return ImportExportHtmlError(e.what());
  }
}

}  // namespace

TItemFileFacts InspectItemFile(const std::string& itemFileName, TRegView view) {
  const std::string fileName = FileInView(itemFileName, view, ThisPathSystem());
  TItemFileFacts facts;
  facts.Exists = !fileName.empty() && FileExists(fileName);
  if (!facts.Exists) {
    facts.ImportExportHtml = ImportExportHtmlNoFile();
    return facts;
  }
  facts.VersionRead = ReadFileVersionStrings(fileName, facts.Version);
  facts.Signature = ReadFileSignature(fileName);
  facts.ImportExportHtml = ListingOf(fileName);
  return facts;
}
