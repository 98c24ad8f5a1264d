/*
 * Builds the history page: a list of scan logs, a splitter, and a lower pane holding a Clear
 * button and an HTML view. LoadHistory moves each loaded entry into entries_, which owns the
 * THistoryEntry objects that the list rows point at. Selecting a row reads that log and shows it
 * in the pane, revealing the pane the first time, and a double click passes the path to OpenFile.
 * Clear deletes the listed files and empties both the list and entries_. Layout places every
 * control from top_, bottom_ and paneHeight_, and runs again whenever the pane is shown or hidden
 * or the splitter moves.
 */
#include "app/win32/frmMainHistory.h"

#include <shellapi.h>

#include <algorithm>

#include "reports/uScanLog.h"
#include "util/uStoredText.h"
#include "util/uUtils.h"
#include "util/win32/uWideText.h"

namespace {

constexpr int kBorder = 8;
constexpr int kSplitterHeight = 3;
constexpr int kButtonStrip = 30;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 24;
constexpr int kMinPaneHeight = 60;
// Scrolled per row added, so the newest rows are in view.
constexpr int kRowScrollPixels = 40;

struct THistoryColumnDef {
  const char* caption;
  int width;
};
constexpr THistoryColumnDef kColumns[] = {{"Date / Time", 150}, {"Application", 160}, {"Result", 290}};

void ShellOpenVisible(HWND owner, const std::string& path) {
  // Shown normally: the user asked to see the log.
  ShellExecuteW(owner, L"open", Utf8ToWide(path).c_str(), L"", L"", SW_SHOWNORMAL);
}

}  // namespace

THistoryPage::THistoryPage(TControl& page, TControl& owner, int top, int bottom)
    : owner_(owner), top_(top), bottom_(bottom) {
  lvHistory = std::make_unique<TListView>(&page);
  for (const THistoryColumnDef& column : kColumns) lvHistory->AddColumn(column.caption, column.width);
  lvHistory->OnSelectItem = [this](int row, bool selected) { lvHistorySelectItem(row, selected); };
  lvHistory->OnDblClick = [this] { lvHistoryDblClick(); };
  // A row whose data pointer is null gets the clean colours.
  lvHistory->OnItemColors = [](int, void* data, COLORREF& back, COLORREF& text) {
    const auto* entry = static_cast<const THistoryEntry*>(data);
    MarkerColors(entry ? entry->Marker : kMarkerClean, back, text);
    return true;
  };
  lvHistory->OnContextPopup = [this](POINT at) { popHistory.Popup(owner_.Handle(), at); };

  Splitter2 = std::make_unique<TSplitter>(&page);
  Splitter2->OnMoved = [this](int dy) {
    // Dragging up gives a negative dy and grows the pane. For example, with bottom_ - top_ = 500,
    // a pane of 240 and dy = -30, the height becomes 270, kept within 60..440 so both the list and
    // the pane keep at least kMinPaneHeight.
    paneHeight_ = std::clamp(paneHeight_ - dy, kMinPaneHeight, bottom_ - top_ - kMinPaneHeight);
    Layout();
  };
  pnlHistoryDesc = std::make_unique<TPanel>(&page);
  btnClearHistory = std::make_unique<TButton>(pnlHistoryDesc.get(), actClearHistory.Caption());
  btnClearHistory->SetAction(actClearHistory);
  EmbeddedWB1 = std::make_unique<THtmlView>(pnlHistoryDesc.get());

  popHistory.AddAction(actClearHistory);
  actClearHistory.OnExecute = [this](TAction&) { actClearHistoryExecute(); };
  // The button and popup item are disabled on an empty list, so Update is called after every load
  // and clear.
  actClearHistory.OnUpdate = [this](TAction& action) { action.SetEnabled(lvHistory->Count() > 0); };
  ActionList.Add(actClearHistory);
  OpenFile = [this](const std::string& path) { ShellOpenVisible(owner_.Handle(), path); };

  // The page starts with no pane, so the first Layout gives the list the full height down to
  // bottom_ - kBorder.
  pnlHistoryDesc->Hide();
  Splitter2->Hide();
  Layout();
  actClearHistory.Update();
}

void THistoryPage::SetFont(HFONT font) {
  lvHistory->SetFont(font);
  btnClearHistory->SetFont(font);
}

void THistoryPage::Layout() {
  const int left = kBorder;
  // The width comes from the page, the pane's parent, less a border on each side.
  const int width = pnlHistoryDesc->Parent()->Width() - 2 * kBorder;
  const int bottom = bottom_ - kBorder;
  int listBottom = bottom;
  if (pnlHistoryDesc->Visible()) {
    // For example, with bottom_ = 600 and a pane of 240, bottom is 592 and paneTop is 352. The
    // splitter then takes 349..352 and the list ends at 349.
    const int paneTop = bottom - paneHeight_;
    pnlHistoryDesc->SetBounds(left, paneTop, width, paneHeight_);
    // The button sits at the strip's right edge and is centred vertically: (30 - 24) / 2 = 3
    // pixels down.
    btnClearHistory->SetBounds(width - kButtonWidth, (kButtonStrip - kButtonHeight) / 2, kButtonWidth,
                               kButtonHeight);
    EmbeddedWB1->SetBounds(0, kButtonStrip, width, paneHeight_ - kButtonStrip);
    Splitter2->SetBounds(left, paneTop - kSplitterHeight, width, kSplitterHeight);
    listBottom = paneTop - kSplitterHeight;
  }
  lvHistory->SetBounds(left, top_ + kBorder, width, listBottom - top_ - kBorder);
}

void THistoryPage::ShowPane() {
  if (pnlHistoryDesc->Visible()) return;
  // Each reappearance, after Clear hid the pane, starts again at the default height rather than
  // the last dragged one.
  paneHeight_ = kHistoryPaneHeight;
  pnlHistoryDesc->Show();
  Splitter2->Show();
  Layout();
}

void THistoryPage::LoadHistory(const std::string& appDir) {
  lvHistory->Clear();
  entries_.clear();
  // Each entry is moved into its own heap object, so the row data pointers stay valid while the
  // vector grows.
  for (THistoryEntry& entry : LoadHistoryEntries(appDir + kLogsFolder + "\\")) {
    entries_.push_back(std::make_unique<THistoryEntry>(std::move(entry)));
    const THistoryEntry& e = *entries_.back();
    lvHistory->AddRow({e.Caption, e.Application, e.Result}, -1, entries_.back().get());
  }
  // Only the last row is selected, once: the same end state as selecting each
  // new row in turn, without reading and showing every log on the way.
  const int last = lvHistory->Count() - 1;
  if (last >= 0) {
    lvHistory->Select(last);
    if (IsWindowVisible(lvHistory->ListHandle())) SetFocus(lvHistory->ListHandle());
    // The list scrolls 40 pixels per row, so with 25 rows it scrolls 1000 and reaches the end.
    lvHistory->ScrollBy(kRowScrollPixels * lvHistory->Count());
  }
  actClearHistory.Update();
}

const THistoryEntry* THistoryPage::RowEntry(int row) const {
  if (row < 0 || row >= lvHistory->Count()) return nullptr;
  return static_cast<const THistoryEntry*>(lvHistory->Data(row));
}

void THistoryPage::MarkerColors(char marker, COLORREF& back, COLORREF& text) {
  switch (marker) {
    // Any marker other than threat or suspicious falls to the default green.
    case kMarkerThreat:
      back = RGB(0xFF, 0xEE, 0xEE);
      text = RGB(0xFF, 0x00, 0x00);
      break;
    case kMarkerSuspicious:
      back = RGB(0xFF, 0xFF, 0xEE);
      text = RGB(0x80, 0x80, 0x00);
      break;
    default:
      back = RGB(0xEE, 0xFF, 0xEE);
      text = RGB(0x00, 0x80, 0x00);
  }
}

void THistoryPage::lvHistorySelectItem(int row, bool selected) {
  if (!selected) return;
  const THistoryEntry* entry = RowEntry(row);
  if (!entry || !FileExists(entry->Path)) return;  // removed since the list was built
  const TReadFileResult file = ReadFileToString(entry->Path, kMaxLogBytes);
  if (!file.ok()) return;  // unreadable now: the pane keeps what it showed
  ShowPane();
  // The stored log text is converted to UTF-8 before it is wrapped as HTML for the view.
  LoadHtmlIntoBrowser(*EmbeddedWB1, HistoryLogHtml(StoredTextToUtf8(file.data)));
}

void THistoryPage::lvHistoryDblClick() {
  const THistoryEntry* entry = RowEntry(lvHistory->Selected());
  if (entry && FileExists(entry->Path) && OpenFile) OpenFile(entry->Path);
}

void THistoryPage::actClearHistoryExecute() {
  if (lvHistory->Count() == 0) return;
  // The files are deleted while the rows still give their entries; only afterwards are the rows
  // and entries dropped.
  for (int row = 0; row < lvHistory->Count(); ++row) {
    const THistoryEntry* entry = RowEntry(row);
    // A log that cannot be deleted (locked, read-only) stays; the list is emptied all the same.
    if (entry && FileExists(entry->Path)) DeleteFileNamed(entry->Path);
  }
  lvHistory->Clear();
  entries_.clear();
  // With the pane hidden, the next selection goes through ShowPane and lays the page out again.
  pnlHistoryDesc->Hide();
  Splitter2->Hide();
  Layout();
  actClearHistory.Update();
}
