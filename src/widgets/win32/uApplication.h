#pragma once
// The application object: title, main form, the message loop with key preview
// and the idle pass that refreshes actions, and the standard error box.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class TForm;
class TActionList;

class TApplication {
public:
  TApplication();
  // Loads the common controls (version 6 through the manifest) once.
  void Initialize();

  // Taskbar and message box caption.
  std::string Title;

  void SetMainForm(TForm* form) noexcept { mainForm_ = form; }
  TForm* MainForm() const noexcept { return mainForm_; }

  // The window a message box belongs to: the innermost form shown modally, else
  // the main form (null when there is none).
  HWND DialogOwner() const;
  // Kept by TForm::ShowModal: the forms shown modally, innermost last.
  void PushModalForm(TForm* form) { modalForms_.push_back(form); }
  void PopModalForm(TForm* form);

  // Shows the main form and runs the message loop until Terminate or WM_QUIT.
  void Run();
  void Terminate();
  bool Terminated() const noexcept { return terminated_; }
  // Lets the loops run again after Terminate, for a host that makes its main
  // window anew after one closed (the tests make one per test).
  void ClearTerminated() noexcept { terminated_ = false; }

  // Handles every message already waiting, then runs the idle pass once.
  void ProcessMessages();
  // Handles messages until the predicate holds or the time runs out; true when it held.
  bool ProcessMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs);

  void RegisterActionList(TActionList* list);
  void UnregisterActionList(TActionList* list);
  // The idle pass: every action's Update handler runs.
  void Idle();

  // The application's standard error message box.
  void ShowException(const std::string& message);
  // Replaces the error box, for tests and console hosts.
  std::function<void(const std::string&)> OnException;

private:
  bool HandleMessage(MSG& msg);
  bool PreviewKey(const MSG& msg);

  TForm* mainForm_ = nullptr;
  std::vector<TForm*> modalForms_;
  bool terminated_ = false;
  std::vector<TActionList*> actionLists_;
};

TApplication& Application();
