#pragma once
// Shared non-visual objects of the main window: the status images (index = item
// status), the action images, and, when the update client lands, the HTTP client.
#include <windows.h>
#include <commctrl.h>

#include "util/win32/uHandles.h"

class TDataModuleMain {
public:
  TDataModuleMain();
  HIMAGELIST ilStatus() const noexcept { return ilStatus_.get(); }
  HIMAGELIST ilActions() const noexcept { return ilActions_.get(); }

private:
  TImageListHandle ilStatus_;
  TImageListHandle ilActions_;
};

// The program's one data module, set by the program entry.
extern TDataModuleMain* DataModuleMain;
