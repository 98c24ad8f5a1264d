#pragma once
// Shared non-visual objects of the main window: the status images (index = item
// status) at 16 and 64 pixels, the action images, and, when the update client lands, the HTTP client.
#include <windows.h>
#include <commctrl.h>

#include <map>

#include "http/win32/uHttpCli.h"
#include "util/win32/uHandles.h"
#include "widgets/win32/uDpi.h"

class TDataModuleMain {
public:
  TDataModuleMain();
  // The status pictures at 16 design pixels, drawn for a window's DPI (made at
  // the first use of a DPI and kept while the module lives).
  HIMAGELIST ilStatus(int dpi = kDesignDpi);
  // The same pictures at 64 design pixels, for the description window's header.
  HIMAGELIST ilStatus64(int dpi = kDesignDpi);
  HIMAGELIST ilActions() const noexcept { return ilActions_.get(); }
  // Shared by the version check and the file downloads.
  THttpCli& HttpCli() noexcept { return httpCli_; }

private:
  HIMAGELIST StatusImagesOfSize(int pixels);

  // By pixel size.
  std::map<int, TImageListHandle> statusImages_;
  TImageListHandle ilActions_;
  THttpCli httpCli_;
};

// The program's one data module, set by the program entry.
extern TDataModuleMain* DataModuleMain;
