#pragma once
// Shared non-visual objects of the main window: the status images (index = item
// status) at 16 and 64 pixels, the action images, and, when the update client lands, the HTTP client.
#include <windows.h>
#include <commctrl.h>

#include "http/win32/uHttpCli.h"
#include "util/win32/uHandles.h"

class TDataModuleMain {
public:
  TDataModuleMain();
  HIMAGELIST ilStatus() const noexcept { return ilStatus_.get(); }
  // The same pictures at 64 pixels, for the description window's header.
  HIMAGELIST ilStatus64() const noexcept { return ilStatus64_.get(); }
  HIMAGELIST ilActions() const noexcept { return ilActions_.get(); }
  // Shared by the version check and the file downloads.
  THttpCli& HttpCli() noexcept { return httpCli_; }

private:
  TImageListHandle ilStatus_;
  TImageListHandle ilStatus64_;
  TImageListHandle ilActions_;
  THttpCli httpCli_;
};

// The program's one data module, set by the program entry.
extern TDataModuleMain* DataModuleMain;
