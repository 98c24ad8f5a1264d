#include "app/win32/frmMainScan.h"

#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/win32/dmMain.h"
#include "app/win32/frmQuarantine.h"
#include "describe/uCommentsHtml.h"
#include "app/win32/frmDescription.h"
#include "inventory/win32/uActiveXCollector.h"
#include "inventory/win32/uBHOCollector.h"
#include "inventory/win32/uServiceCollector.h"
#include "inventory/win32/uStartupCollector.h"
#include "removal/uMalwareCollector.h"
#include "reports/uItemFields.h"
#include "reports/uScanLog.h"
#include "settings/uSettings.h"
#include "util/uCommandLine.h"
#include "util/uUtils.h"
#include "util/win32/uWideText.h"
#include "widgets/win32/uDialogs.h"
#include "widgets/win32/uTheme.h"

namespace {

constexpr char kConfirmRemoval[] = "Do you really want to delete \"%s\" from your system?";

struct TRowColors {
  COLORREF back;
  COLORREF text;
};
// By status: Unknown, Threat, Secure, Suspicious.
constexpr TRowColors kRowColors[] = {
    {RGB(0xEE, 0xEE, 0xFF), RGB(0x00, 0x00, 0xFF)},
    {RGB(0xFF, 0xEE, 0xEE), RGB(0xFF, 0x00, 0x00)},
    {RGB(0xEE, 0xFF, 0xEE), RGB(0x00, 0x80, 0x00)},
    {RGB(0xFF, 0xFF, 0xEE), RGB(0x80, 0x80, 0x00)},
};

// position x 100 / scale, rounded to the nearest integer; 0 for an empty scale.
int Percent(std::int64_t position, std::int64_t scale) {
  if (scale <= 0) return 0;
  return static_cast<int>(std::lround(static_cast<double>(position) * 100.0 / static_cast<double>(scale)));
}

}  // namespace

TScanPage::TScanPage(TControl& page, TForm& owner, TScanFactory& factory, int top, int bottom)
    : ShowDescription([this](const TUnitInfo& item) { return OpenDescription(item); }),
      OnThreatSound([this] { PlayThreatSound(); }),
      Confirm([](const std::string& question) { return ConfirmBox(question); }),
      page_(page),
      owner_(owner),
      factory_(factory),
      top_(top),
      bottom_(bottom) {
  // The progress strip, then the list area with the description pane.
  pnlProgress = std::make_unique<TPanel>(&page);
  pnlProgress->SetBounds(0, top_, page_.Width(), kProgressStripHeight);
  ProgressBarScan = std::make_unique<TProgressBar>(pnlProgress.get());
  ProgressBarScan->SetBounds(kPageBorder, (kProgressStripHeight - kProgressBarHeight) / 2, kProgressBarWidth,
                             kProgressBarHeight);
  ProgressBarScan->SetRange(0, 100);
  ProgressBarScan->SetText(kInitialProgressCaption);
  // Made in their order on the strip, left to right, so Tab goes the same way.
  btnPauseScan = std::make_unique<TButton>(pnlProgress.get(), actPauseScan.Caption());
  btnRemove = std::make_unique<TButton>(pnlProgress.get(), actRemove.Caption());
  btnStartScan = std::make_unique<TButton>(pnlProgress.get(), actStartScan.Caption());
  btnStartScan->SetBounds(kStartButtonLeft, (kProgressStripHeight - kProgressBarHeight) / 2,
                          kStartButtonWidth, kProgressBarHeight);
  btnStartScan->SetAction(actStartScan);
  // Each button follows its action; the strip is laid out again after the
  // button has taken the action's visibility.
  for (auto [button, action] : {std::pair{btnPauseScan.get(), &actPauseScan}, std::pair{btnRemove.get(), &actRemove}}) {
    button->SetAction(*action);
    action->AddListener([this](const TAction&) { LayoutProgressStrip(); });
  }

  lvMalware = std::make_unique<TListView>(&page);
  for (int column = 0; column < ListColumnCount(); ++column) {
    const TItemField* field = ListField(column);
    lvMalware->AddColumn(field->listCaption, field->listWidth);
  }
  if (DataModuleMain)
    lvMalware->SetImages([](int dpi) { return DataModuleMain ? DataModuleMain->ilStatus(dpi) : nullptr; });
  lvMalware->OnSelectItem = [this](int row, bool selected) { lvMalwareSelectItem(row, selected); };
  lvMalware->OnColumnClick = [this](int column) { lvMalwareColumnClick(column); };
  lvMalware->OnDblClick = [this] { actShowExecute(); };
  lvMalware->OnKeyPress = [this](char key) {
    if (key == '\r') actShowExecute();
  };
  lvMalware->OnItemColors = [](int, void* data, COLORREF& back, COLORREF& text) {
    const auto* item = static_cast<const TUnitInfo*>(data);
    return item && RowColors(item->Status, back, text);
  };
  lvMalware->OnContextPopup = [this](POINT at) { popList.Popup(owner_.Handle(), at); };
  Splitter1 = std::make_unique<TSplitter>(&page);
  Splitter1->OnMoved = [this](int dy) {
    descriptionHeight_ = std::clamp(descriptionHeight_ - dy, kMinDescriptionPaneHeight, kMaxDescriptionPaneHeight);
    Layout();
  };
  pnlDescription = std::make_unique<TPanel>(&page);
  wbComments = std::make_unique<THtmlView>(pnlDescription.get());
  wbComments->OnOpenLink = [this](const std::string& url) {
    if (OpenUrl) OpenUrl(url);
  };
  popList.AddAction(actShow, true);
  popList.AddSeparator();
  popList.AddAction(actRemoveCurent);
  popList.AddSeparator();
  popList.AddAction(actQuarantine);
  // The pane and its splitter appear with the first selected row.
  pnlDescription->Hide();
  Splitter1->Hide();
  Layout();

  actStartScan.OnExecute = [this](TAction&) {
    if (ScanThread)
      StopScan();
    else
      StartScan();
  };
  actPauseScan.OnExecute = [this](TAction& action) {
    if (!ScanThread) return;
    if (ScanThread->Suspended())
      ScanThread->Resume();
    else
      ScanThread->Suspend();
    action.SetCaption(ScanThread->Suspended() ? "&Resume" : "&Pause");
  };
  actRemove.OnExecute = [this](TAction&) {
    MalwareCollector().RemoveAllThreats();
    StartScan();
  };
  actShow.OnExecute = [this](TAction&) { actShowExecute(); };
  actRemoveCurent.OnExecute = [this](TAction&) { actRemoveCurentExecute(); };
  actQuarantine.OnExecute = [this](TAction&) { ShowQuarantine(owner_.Handle()); };
  // The three scan-state actions are judged together, from one state.
  actStartScan.OnUpdate = [this](TAction&) { UpdateScanActions(); };
  actShow.OnUpdate = [this](TAction& action) { action.SetEnabled(lvMalware->Selected() >= 0); };
  actRemoveCurent.OnUpdate = [this](TAction& action) { action.SetEnabled(lvMalware->Selected() >= 0); };
  for (TAction* action : {&actStartScan, &actPauseScan, &actRemove, &actShow, &actRemoveCurent, &actQuarantine})
    ActionList.Add(*action);
  UpdateScanActions();
}

TScanPage::~TScanPage() {
  // The owner stops and releases the scan before its own controls go; this is
  // the last guard, a no-op when nothing runs.
  StopScanAndWait();
}

void TScanPage::ApplyTheme(const TTheme& theme) {
  LOGFONTA bold{};
  GetObjectA(theme.NormalFont, sizeof bold, &bold);
  bold.lfWeight = FW_BOLD;
  progressFont_.reset(CreateFontIndirectA(&bold));
  ProgressBarScan->SetFont(progressFont_.get());
  lvMalware->SetFont(theme.NormalFont);
  pnlProgress->SetColor(theme.Window);
}

void TScanPage::ShowNoInfoComments() { LoadHtmlIntoBrowser(*wbComments, MakeCommentsHtml("no info", "")); }

void TScanPage::Layout() {
  const int left = kPageBorder;
  const int width = page_.Width() - 2 * kPageBorder;
  const int top = top_ + kProgressStripHeight + kPageBorder;
  const int bottom = bottom_ - kPageBorder;
  int listBottom = bottom;
  if (pnlDescription->Visible()) {
    const int paneTop = bottom - descriptionHeight_;
    pnlDescription->SetBounds(left, paneTop, width, descriptionHeight_);
    wbComments->SetBounds(0, 0, width, descriptionHeight_);
    Splitter1->SetBounds(left, paneTop - kSplitterHeight, width, kSplitterHeight);
    listBottom = paneTop - kSplitterHeight;
  }
  lvMalware->SetBounds(left, top, width, listBottom - top);
}

void TScanPage::LayoutProgressStrip() {
  const int top = (kProgressStripHeight - kProgressBarHeight) / 2;
  int right = kStartButtonLeft - kPageBorder;  // where the next button to the left ends
  for (TButton* button : {btnRemove.get(), btnPauseScan.get()}) {
    if (!button->Visible()) continue;
    button->SetBounds(right - kStripButtonWidth, top, kStripButtonWidth, kProgressBarHeight);
    right -= kStripButtonWidth + kPageBorder;
  }
  ProgressBarScan->SetBounds(kPageBorder, top, std::clamp(right - kPageBorder, 0, kProgressBarWidth),
                             kProgressBarHeight);
}

void TScanPage::UpdateScanActions() {
  actStartScan.SetCaption(Scanning ? "&Stop Scan" : "&Start Scan");
  actStartScan.SetEnabled(true);
  actPauseScan.SetEnabled(Scanning);
  actPauseScan.SetVisible(Scanning);
  if (ScanThread) actPauseScan.SetCaption(ScanThread->Suspended() ? "&Resume" : "&Pause");
  actRemove.SetEnabled(ScanDone && ThreatCount > 0);
  actRemove.SetVisible(ScanDone && ThreatCount > 0);
}

void TScanPage::StopScanAndWait() {
  // This code holds the thread object until its wait has returned: the wait
  // handles the window's messages, and the run's finish event and the release
  // message it posts would otherwise free the object whose wait is running.
  std::unique_ptr<TThreadProcess> scan = std::move(ScanThread);
  if (scan && !scan->Finished()) {
    // A stop while paused waits for the resume; the window still handles the
    // run's last events (its finish among them) while it waits.
    scan->Terminate();
    scan->Resume();
    if (!scan->WaitFor(scan->StopWait())) {
      // Held in a call that does not return (a file on a network host that
      // does not answer): the window closes without it. The bound is spent, so
      // the release below abandons the worker without waiting again; it ends by
      // itself later, raising no event and touching no window.
      scan->SetStopWait(0);
      Scanning = false;
    }
  }
  scan.reset();
  ReleaseFinishedThread();
}

void TScanPage::ReleaseFinishedThread() {
  // Inside the finish event (a description window opened there runs the
  // messages, a close of the window among them) the worker waits for this very
  // handler: waiting for its thread would never end. The release queued at the
  // end of the handler, or the page's end, releases it.
  if (inFinishEvent_) return;
  // Taken out first, for the same reason: the wait handles messages, and one
  // of them may close the window and come back here.
  std::unique_ptr<TThreadProcess> finished = std::move(finishedThread_);
  if (finished) finished->WaitFor();  // returns at once: the finish event was the run's last act
}

void TScanPage::StartScan() {
  if (owner_.Closed()) return;  // a click handled while the closing window waits for its scan
  pnlDescription->Hide();
  Splitter1->Hide();
  Layout();
  ScanDone = false;
  Scanning = true;
  ProgressBarScan->SetPosition(0);
  ThreatCount = 0;
  lvMalware->Clear();
  entries_.clear();
  MalwareCollector().Clear();
  ReleaseFinishedThread();
  LastSkipped.clear();

  try {
    ScanThread = NewScanThread ? NewScanThread() : factory_.NewThread();
  } catch (...) {
    // No worker could be made: the window is back at rest and the error box says why.
    ScanDone = true;
    Scanning = false;
    UpdateScanActions();
    throw;
  }
  ScanThread->OnStatus = [this](TThreadProcess&, const std::string& text) { ThreadStatus(text); };
  ScanThread->OnSectionProgress = [this](TThreadProcess&, const std::string& text, std::int32_t scale,
                                         std::int32_t position) { ThreadSectionProgress(text, scale, position); };
  ScanThread->OnProgress = [this](TThreadProcess&, const std::string& text, std::int32_t index,
                                  std::int32_t position) { ThreadProgress(text, index, position); };
  ScanThread->OnItemFound = [this](TThreadProcess&, TUnitInfo& item, std::int32_t) { ThreadItemFound(&item); };
  ScanThread->OnFinish = [this](TThreadProcess& sender) { ThreadFinished(sender.Skipped()); };
  UpdateScanActions();
  ScanThread->Resume();
}

void TScanPage::StopScan() {
  // Nothing else changes until the run's finish event.
  if (ScanThread) ScanThread->Terminate();
}

void TScanPage::ThreadStatus(const std::string& text) { ProgressBarScan->SetText(text); }

void TScanPage::ThreadSectionProgress(const std::string& text, std::int32_t scale, std::int32_t position) {
  ProgressBarScan->SetText(text);
  ProgressBarScan->SetPosition(Percent(position, scale));
}

void TScanPage::ThreadProgress(const std::string& text, std::int32_t, std::int32_t position) {
  ProgressBarScan->SetText(text);
  itemsScanned_ = static_cast<std::int64_t>(position) + 1;
  ItemsScannedText = ItemsScannedLine(itemsScanned_);
  const std::int64_t total = static_cast<std::int64_t>(ServiceCollection().Count()) + BHOCollection().Count() +
                             ActiveXCollector().Count() + StartupCollection().Count();
  ProgressBarScan->SetPosition(Percent(static_cast<std::int64_t>(position) + 1, total));
}

void TScanPage::ThreadItemFound(TUnitInfo* item) {
  if (!item) return;
  // A failing step leaves the steps before it done and the scan going: the item
  // may be listed without its removal-engine copy, or not at all.
  try {
    if (item->Status == usThreat) ++ThreatCount;
    std::vector<std::string> texts;
    for (int column = 0; column < ListColumnCount(); ++column) texts.push_back(RowText(*item, column));
    const int row = lvMalware->AddRow(texts, item->Status, item);
    if (row < 0) return;
    lvMalware->Select(row);
    SetFocus(lvMalware->ListHandle());
    lvMalware->ScrollBy(kNewRowScrollPixels);
    MalwareCollector().AddItem(*item);
    entries_[item] = MalwareCollector().IdOf(MalwareCollector().Count() - 1);
  } catch (...) {
  }
}

std::string TScanPage::ScanEndCaption(const TSkippedPlaces& skipped) {
  std::size_t databases = 0;
  for (const TSkippedPlace& place : skipped) databases += place.IsDatabase ? 1 : 0;
  const std::size_t places = skipped.size() - databases;
  std::string caption = kScanCompletedCaption;
  auto count = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  if (databases > 0) caption += " - " + count(databases, "database did not load", "databases did not load");
  if (places > 0) {
    caption += databases > 0 ? ", " : " - ";
    caption += count(places, "place could not be read", "places could not be read");
  }
  return caption;
}

void TScanPage::ThreadFinished(const TSkippedPlaces& skipped) {
  struct TFinishEventScope {
    bool& flag;
    explicit TFinishEventScope(bool& f) : flag(f) { flag = true; }
    ~TFinishEventScope() { flag = false; }
  } scope(inFinishEvent_);
  LastSkipped = skipped;
  ProgressBarScan->SetPosition(0);
  ProgressBarScan->SetText(ScanEndCaption(skipped));
  ScanDone = true;
  Scanning = false;
  finishedThread_ = std::move(ScanThread);
  UpdateScanActions();
  if (Settings().AutoLog && OnScanLog) OnScanLog(ShownResult());
  if (MalwareCollector().Count() > 0 && ThreatCount > 0) {
    for (int row = 0; row < lvMalware->Count(); ++row) {
      TUnitInfo* item = RowItem(row);
      if (item && item->Status == usThreat) {
        if (OnThreatSound) OnThreatSound();
        if (ShowDescription) ShowDescription(*item);
        break;
      }
    }
  }
  // Queued last: the description window opened above runs a message loop of its
  // own, and releasing the thread there would wait for this very handler. A
  // refused post is let go: the thread is then released at the next scan or
  // at the page's end, as a finished one, without waiting.
  static_cast<void>(uiQueue_.Post([this] { ReleaseFinishedThread(); }));
}

void TScanPage::PlayThreatSound() {
  PlaySoundA(MAKEINTRESOURCEA(kThreatSoundResource), GetModuleHandleA(nullptr), SND_RESOURCE | SND_ASYNC);
}

TUnitInfo* TScanPage::RowItem(int row) const {
  if (row < 0 || row >= lvMalware->Count()) return nullptr;
  return static_cast<TUnitInfo*>(lvMalware->Data(row));
}

std::uint64_t TScanPage::EntryIdOfRow(int row) const {
  const auto found = entries_.find(RowItem(row));
  return found == entries_.end() ? 0 : found->second;
}

std::int32_t TScanPage::EntryIndexOfRow(int row) const {
  const std::uint64_t id = EntryIdOfRow(row);
  return id ? MalwareCollector().IndexOfId(id) : -1;
}

int TScanPage::RowOfEntry(std::uint64_t entryId) const {
  if (!entryId) return -1;
  for (int row = 0; row < lvMalware->Count(); ++row)
    if (EntryIdOfRow(row) == entryId) return row;
  return -1;
}

void TScanPage::EntryRemoved(std::uint64_t entryId) {
  const int row = RowOfEntry(entryId);
  if (row < 0) return;
  entries_.erase(RowItem(row));
  lvMalware->DeleteRow(row);
}

int TScanPage::OpenDescription(const TUnitInfo& item) {
  // The module that made the pictures may go before a window that outlives it.
  const TImagesForDpi pictures = [](int dpi) { return DataModuleMain ? DataModuleMain->ilStatus64(dpi) : nullptr; };
  return ::ShowDescription(item, {owner_.Handle(), pictures, [this](std::uint64_t entryId) { EntryRemoved(entryId); }});
}

std::string TScanPage::RowText(const TUnitInfo& item, int column) {
  const TItemField* field = ListField(column);
  return field ? ShownText(*field, item) : std::string();
}

TScanResult TScanPage::ShownResult() const {
  TScanResult shown;
  for (int row = 0; row < lvMalware->Count(); ++row)
    if (const TUnitInfo* item = RowItem(row)) shown.Listed.push_back(*item);
  shown.Scanned = itemsScanned_;
  shown.Unread = LastSkipped;
  return shown;
}

bool TScanPage::RowColors(int status, COLORREF& back, COLORREF& text) {
  if (status < 0 || status >= static_cast<int>(std::size(kRowColors))) return false;
  back = kRowColors[status].back;
  text = kRowColors[status].text;
  return true;
}

void TScanPage::lvMalwareSelectItem(int row, bool selected) {
  if (!selected) return;
  TUnitInfo* item = RowItem(row);
  if (!item) return;
  if (!pnlDescription->Visible()) {
    descriptionHeight_ = kDescriptionPaneHeight;
    pnlDescription->Show();
    Splitter1->Show();
    Layout();
  }
  LoadHtmlIntoBrowser(*wbComments, MakeCommentsHtml(TrimText(item->Description), ExtractFileNamePart(item->FileName)));
}

void TScanPage::lvMalwareColumnClick(int column) {
  if (column == SortColumn)
    SortAscending = !SortAscending;
  else
    SortColumn = column;
  lvMalware->Sort([this, column](void* a, void* b) {
    return CompareRows(*static_cast<TUnitInfo*>(a), *static_cast<TUnitInfo*>(b), column);
  });
}

int TScanPage::CompareRows(const TUnitInfo& a, const TUnitInfo& b, int column) const {
  const std::wstring left = Utf8ToWide(RowText(a, column)), right = Utf8ToWide(RowText(b, column));
  const int order = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, left.c_str(), static_cast<int>(left.size()),
                                   right.c_str(), static_cast<int>(right.size()));
  const int sign = order == CSTR_LESS_THAN ? -1 : order == CSTR_GREATER_THAN ? 1 : 0;
  return SortAscending ? sign : -sign;
}

void TScanPage::actShowExecute() {
  if (lvMalware->SelectedCount() != 1) return;
  TUnitInfo* item = RowItem(lvMalware->Selected());
  if (item && ShowDescription) ShowDescription(*item);
}

void TScanPage::actRemoveCurentExecute() {
  const int row = lvMalware->Selected();
  if (!RowItem(row)) return;
  // The question is modal, but the scan's events and timers still run while it
  // is open: a new scan may have emptied the list when it is answered. The entry
  // named in the question is found again by its identity, never by the row.
  const std::uint64_t entryId = EntryIdOfRow(row);
  std::string question = kConfirmRemoval;
  question.replace(question.find("%s"), 2, lvMalware->Text(row, rcName));
  if (!Confirm || Confirm(question) != IDYES) return;
  const std::int32_t index = entryId ? MalwareCollector().IndexOfId(entryId) : -1;
  if (index < 0) return;
  if (!MalwareCollector().RemoveItem(index)) return;  // a failed removal leaves row and entry silently
  EntryRemoved(entryId);
  MalwareCollector().DeleteItem(index);
}
