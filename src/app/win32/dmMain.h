#pragma once
// Shared non-visual objects of the main window: the status images (index = item
// status), the action images, and, when the update client lands, the HTTP client.
#include <windows.h>
#include <commctrl.h>

#include "http/win32/uHttpCli.h"
#include "util/win32/uHandles.h"

class TDataModuleMain {
public:
  TDataModuleMain();
  HIMAGELIST ilStatus() const noexcept { return ilStatus_.get(); }
  HIMAGELIST ilActions() const noexcept { return ilActions_.get(); }
  // Shared by the version check and the file downloads.
  THttpCli& HttpCli() noexcept { return httpCli_; }

private:
  TImageListHandle ilStatus_;
  TImageListHandle ilActions_;
  THttpCli httpCli_;
};

// The program's one data module, set by the program entry.
extern TDataModuleMain* DataModuleMain;
