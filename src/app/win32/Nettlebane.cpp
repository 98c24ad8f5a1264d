// Program entry: the order in which the process-wide objects come to life.
#include <windows.h>

#include <memory>

#include "app/win32/dmMain.h"
#include "app/win32/frmMain.h"
#include "app/win32/uProgramInit.h"
#include "update/win32/uAppInfo.h"
#include "widgets/win32/uApplication.h"

// The order matters: process-wide setup and the application object come first, so the title and
// the forms created below can rely on both.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  InitializeProgram();
  Application().Initialize();
  Application().Title = AppTitle();
  auto dataModule = std::make_unique<TDataModuleMain>();
  // The global points at the live module before the main form is built and stays set until the
  // form has been destroyed.
  DataModuleMain = dataModule.get();
  auto form = std::make_unique<TFormMain>();
  Application().SetMainForm(form.get());
  Application().Run();
  // The form is destroyed explicitly while DataModuleMain still points at a live module; the
  // module itself goes when dataModule leaves scope at return.
  form.reset();
  DataModuleMain = nullptr;
  return 0;
}
