/*
 * Shows one entry of the malware collector's list in a modal window: a gradient header with the
 * status picture, name, file and kind, two read-only rich text views (general information and
 * imports/exports), a row of four action buttons and an "Item n of m" footer. ShowDescription
 * finds the entry, builds the form with the host's owner and status images, and runs it modally;
 * FormShow then renders the entry through ShowItem. The list can change while the window is open,
 * through scans or removals that run a message loop. So the form remembers the shown entry's id,
 * and FollowList finds its index again before every action, closing the window once the entry is
 * gone. Per-file facts are cached by file and registry view until a removal clears the cache, and
 * the two globals keep at most one window open.
 */
#include "app/win32/frmDescription.h"

#include <commctrl.h>
#include <shellapi.h>
#include <richedit.h>

#include <algorithm>
#include <utility>

#include "describe/uCommentsHtml.h"
#include "describe/uDescriptionPage.h"
#include "inventory/uAutostartPlaces.h"
#include "removal/uMalwareCollector.h"
#include "util/uCommandLine.h"
#include "util/win32/uWideText.h"
#include "widgets/win32/uApplication.h"
#include "widgets/win32/uDialogs.h"
#include "widgets/win32/uTheme.h"

// True from FormShow until the window closes, or until it is destroyed while showing;
// ShowDescription opens nothing while this or FormDescription is set.
bool DescriptionShown = false;
// Set by the constructor; the destructor clears it only if it still points at that same window.
TFormDescription* FormDescription = nullptr;

namespace {

// Both views are sent here on show, before ShowItem loads the entry's own pages.
constexpr char kBlankPage[] = "about:blank";
// Clean swaps the first %s for the entry name with a plain string replace, not printf formatting,
// so a % inside the name is kept as it is.
constexpr char kConfirmRemoval[] = "Do you really want to delete \"%s\" from your system?";
// ShellExecuteEx: SEE_MASK_INVOKEIDLIST | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI.
constexpr ULONG kPropertiesMask = 0x44C;
// The build fails if the literal stops matching the named flags.
static_assert(kPropertiesMask == (SEE_MASK_INVOKEIDLIST | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI));
// The window closes with this result however it closes.
constexpr int kModalResultClosed = IDCANCEL;

// Without minimize or maximize boxes the title bar keeps only its close button; WS_THICKFRAME
// gives the resizing border.
constexpr DWORD kResizableStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;

// Header layout.
constexpr int kPictureMargin = 5;
// The text starts after the left margin, the picture, the right margin and a 6-pixel gap: for a
// 64-pixel picture that is 10 + 64 + 6 = 80.
constexpr int kHeaderTextLeft = kPictureMargin * 2 + kStatusPictureSize + 6;
constexpr int kHeaderTextRight = 8;
// Three stacked rows: the caption at 6..30, the file line at 33..49 and the kind line at 51..67,
// each a few pixels below the one before.
constexpr int kCaptionTop = 6;
constexpr int kCaptionHeight = 24;
constexpr int kTypeTop = 33;
constexpr int kLineHeight = 16;
constexpr int kKindTop = 51;
// Button row.
constexpr int kButtonRowHeight = 35;
// Prev and Next sit on the left, Properties and Remove on the right. With a 400-wide client,
// Remove spans 317..392 and Properties 236..311.
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kRowMargin = 8;

// Splits a 0xRRGGBB value into its parts; COLORREF keeps red in the low byte, so 0x123456 becomes
// RGB(0x12, 0x34, 0x56).
COLORREF ToColorRef(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The owner holds the font, dropping any earlier one it held, and the returned handle lives only
// as long as it does. A negative height asks for a character height in pixels.
HFONT MakeTahoma(TFontHandle& owner, int pixelHeight) {
  owner.reset(CreateFontA(-pixelHeight, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, "Tahoma"));
  return owner.get();
}

// The views show text to read, not to work with: no selection by mouse or
// keyboard, no context menu. Links still open on a click (the control reports
// them when the button is released).
LRESULT CALLBACK ReadOnlyViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  // Messages that return 0 here never reach the control.
  switch (message) {
    // A double click would select a word; right clicks and the context menu are dropped entirely.
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
      return 0;
    // Shift+click would extend a selection, while a plain click still passes so links are
    // reported.
    case WM_LBUTTONDOWN:
      if (wParam & MK_SHIFT) return 0;
      break;
    // Moving with the left button held would drag out a selection.
    case WM_MOUSEMOVE:
      if (wParam & MK_LBUTTON) return 0;
      break;
    case WM_KEYDOWN:
      // Shift extends a selection and Ctrl+A selects all; plain keys only scroll.
      if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0) return 0;
      break;
  }
  // Everything not swallowed above goes to the control's own procedure first.
  const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
  if (message == WM_LBUTTONDOWN || message == WM_KEYDOWN) {
    // Whatever the control did with the press, nothing stays selected.
    CHARRANGE range{};
    SendMessageA(window, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    // Collapsing the range to its end keeps the caret but removes the highlight.
    if (range.cpMin != range.cpMax) {
      range.cpMin = range.cpMax;
      SendMessageA(window, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    }
  }
  return result;
}

void MakeReadOnlyView(THtmlView& view) {
  // A flat one-pixel border instead of the sunken edge.
  HWND frame = view.Handle();
  // The style changes reach the frame only after the SWP_FRAMECHANGED call below.
  SetWindowLongPtrA(frame, GWL_EXSTYLE, GetWindowLongPtrA(frame, GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE);
  SetWindowLongPtrA(frame, GWL_STYLE, GetWindowLongPtrA(frame, GWL_STYLE) | WS_BORDER);
  SetWindowPos(frame, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  // The subclass goes on the inner edit window, which is the one that gets the mouse and keys, not
  // on the frame.
  SetWindowSubclass(view.EditHandle(), ReadOnlyViewProc, 0, 0);
}

}  // namespace

TFormDescription::TFormDescription(HWND owner, TImagesForDpi statusImages)
    : TForm({}, kDescriptionClientWidth, kDescriptionClientHeight) {
  // The global is set first, so the destructor can tell whether it still refers to this window.
  FormDescription = this;
  KeyPreview = true;
  // Close leaves this result, so ShowDescription returns IDCANCEL however the window ends.
  ModalResult = kModalResultClosed;
  // Resizable, with only a close button in the title bar; owned, so it stays
  // above the main window and goes with it.
  SetWindowLongPtrA(Handle(), GWL_STYLE, kResizableStyle);
  if (owner) SetOwnerWindow(owner);
  // SWP_FRAMECHANGED applies the new style before the client size is set below, so the size is
  // measured with the new frame.
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // Without an owner, the whole screen is the area passed along with the client size.
  RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner) GetWindowRect(owner, &around);
  SetClientSize(kDescriptionClientWidth, kDescriptionClientHeight, &around);
  // Controls must exist before the images are set and before Layout places them; WndProc skips
  // Layout on WM_SIZE until grTop exists.
  CreateControls();
  imgStatus->SetImages(std::move(statusImages));
  Layout();
}

TFormDescription::~TFormDescription() {
  // A window that goes without closing (the application ending) is no longer shown either.
  if (showing_) DescriptionShown = false;
  if (FormDescription == this) FormDescription = nullptr;
}

void TFormDescription::CreateControls() {
  const TTheme& theme = CurrentTheme();
  SetColor(RGB(0xFF, 0xFF, 0xFF));
  SetFont(theme.NormalFont);

  grTop = std::make_unique<TGradient>(this);
  imgStatus = std::make_unique<TGradientImage>(grTop.get());
  imgStatus->OnMouseUp = [this](UINT message, WPARAM keyFlags) { imgStatusMouseUp(message, keyFlags); };
  labCaption = std::make_unique<TGradientLabel>(grTop.get());
  labCaption->SetFont(MakeTahoma(captionFont_, kDescriptionCaptionFontHeight));
  labType = std::make_unique<TGradientLabel>(grTop.get());
  LOGFONTA bold{};
  GetObjectA(theme.NormalFont, sizeof bold, &bold);
  // The file line is bold at the theme font's pixel height; a font stored with a zero or positive
  // lfHeight falls back to 11 pixels.
  labType->SetFont(MakeTahoma(boldFont_, -bold.lfHeight > 0 ? -bold.lfHeight : 11));
  lDesc = std::make_unique<TGradientLabel>(grTop.get());
  lDesc->SetFont(theme.NormalFont);
  for (TGradientLabel* label : {labCaption.get(), labType.get(), lDesc.get()})
    label->SetTextColor(RGB(0xFF, 0xFF, 0xFF));
  shTop = std::make_unique<TPanel>(this);

  // The tab strip, hidden until revealed; the pages lie above it.
  tabs_ = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 0, 0, Handle(),
                          nullptr, GetModuleHandleA(nullptr), nullptr);
  // The strip is a raw system control, so it gets the form's scaled font directly; FormDpiChanged
  // sends it again.
  SendMessageA(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(ScaledFont()), FALSE);
  Pages = std::make_unique<TPageControl>(this);
  tabDesc = &Pages->AddPage("General");
  tabSys = &Pages->AddPage("Import/Export");
  // Each tab is inserted at its page's index, so WndProc can turn a tab selection straight into a
  // page index.
  for (TTabSheet* page : {tabDesc, tabSys}) {
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    std::string caption = page->Caption();
    // pszText is not const, and caption stays alive until the message returns.
    item.pszText = caption.data();
    SendMessageA(tabs_, TCM_INSERTITEMA, page->PageIndex(), reinterpret_cast<LPARAM>(&item));
    page->SetColor(RGB(0xFF, 0xFF, 0xFF));
  }
  wbDesc = std::make_unique<THtmlView>(tabDesc);
  wbSystem = std::make_unique<THtmlView>(tabSys);
  MakeReadOnlyView(*wbDesc);
  MakeReadOnlyView(*wbSystem);

  pnlButtons = std::make_unique<TPanel>(this);
  btnPrev = std::make_unique<TButton>(pnlButtons.get(), actGoPrev.Caption());
  btnNext = std::make_unique<TButton>(pnlButtons.get(), actGoNext.Caption());
  btnProperty = std::make_unique<TButton>(pnlButtons.get(), actShowProperty.Caption());
  btnRemove = std::make_unique<TButton>(pnlButtons.get(), actClean.Caption());
  btnPrev->SetAction(actGoPrev);
  btnNext->SetAction(actGoNext);
  btnProperty->SetAction(actShowProperty);
  btnRemove->SetAction(actClean);

  grBottom = std::make_unique<TGradient>(this);
  labBottom = std::make_unique<TGradientLabel>(grBottom.get());
  labBottom->SetFont(theme.NormalFont);
  labBottom->SetTextColor(RGB(0xFF, 0xFF, 0xFF));
  labBottom->SetAlignment(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

  // Going round the list only makes sense with at least two entries.
  const auto severalItems = [](TAction& action) { action.SetEnabled(MalwareCollector().Count() > 1); };
  // Judged when the window is idle, first of all: the list may have changed
  // under the window since the last look.
  actClean.OnUpdate = [this](TAction&) {
    if (showing_) FollowList();
  };
  actGoPrev.OnUpdate = severalItems;
  actGoNext.OnUpdate = severalItems;
  actGoPrev.OnExecute = [this](TAction&) { GoPrev(); };
  actGoNext.OnExecute = [this](TAction&) { GoNext(); };
  actShowProperty.OnExecute = [this](TAction&) { ShowFileProperties(Handle(), labType->Text()); };
  actClean.OnExecute = [this](TAction&) { Clean(); };
  for (TAction* action : {&actClean, &actGoPrev, &actGoNext, &actShowProperty}) ActionList.Add(*action);
  // Each OnUpdate runs once now, so the buttons start out enabled or disabled to match the list.
  ActionList.UpdateActions();
}

// Everything is placed in design units through SetBounds; only the tab strip uses raw window
// calls, and so it goes through ScaleRect and UnscaleRect.
void TFormDescription::Layout() {
  const RECT client = ClientRect();
  const int width = client.right;
  const int height = client.bottom;
  grTop->SetBounds(0, 0, width, kDescriptionHeaderHeight);
  imgStatus->SetBounds(kPictureMargin, kPictureMargin, kStatusPictureSize, kStatusPictureSize);
  const int textWidth = std::max(0, width - kHeaderTextLeft - kHeaderTextRight);
  labCaption->SetBounds(kHeaderTextLeft, kCaptionTop, textWidth, kCaptionHeight);
  labType->SetBounds(kHeaderTextLeft, kTypeTop, textWidth, kLineHeight);
  lDesc->SetBounds(kHeaderTextLeft, kKindTop, textWidth, kLineHeight);
  shTop->SetBounds(0, kDescriptionHeaderHeight, width, kDescriptionRuleHeight);

  const int pagesTop = kDescriptionHeaderHeight + kDescriptionRuleHeight;
  const int buttonsTop = height - kDescriptionFooterHeight - kButtonRowHeight;
  // The pages fill the space from below the rule to the button row; on a window shorter than
  // header plus footer the rectangle collapses to zero height rather than going negative.
  RECT pages{0, pagesTop, width, std::max<int>(pagesTop, buttonsTop)};
  if (TabsVisible()) {
    // The tab strip is the system's, in the window's own pixels.
    const RECT strip = ScaleRect(pages);
    SetWindowPos(tabs_, nullptr, strip.left, strip.top, strip.right - strip.left, strip.bottom - strip.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    RECT inside{0, 0, strip.right - strip.left, strip.bottom - strip.top};
    // With FALSE, the strip's rectangle shrinks to its display area below the tab row; offsetting
    // and unscaling it gives the pages' place in design units.
    TabCtrl_AdjustRect(tabs_, FALSE, &inside);
    OffsetRect(&inside, strip.left, strip.top);
    pages = UnscaleRect(inside);
  }
  const int pagesWidth = std::max<int>(0, pages.right - pages.left);
  const int pagesHeight = std::max<int>(0, pages.bottom - pages.top);
  Pages->SetBounds(pages.left, pages.top, pagesWidth, pagesHeight);
  wbDesc->SetBounds(0, 0, pagesWidth, pagesHeight);
  wbSystem->SetBounds(0, 0, pagesWidth, pagesHeight);

  pnlButtons->SetBounds(0, buttonsTop, width, kButtonRowHeight);
  // (35 - 23) / 2 puts the buttons 6 units below the row's top.
  const int buttonTop = (kButtonRowHeight - kButtonHeight) / 2;
  btnPrev->SetBounds(kRowMargin, buttonTop, kButtonWidth, kButtonHeight);
  btnNext->SetBounds(kRowMargin + kButtonWidth + kButtonGap, buttonTop, kButtonWidth, kButtonHeight);
  btnRemove->SetBounds(width - kRowMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
  btnProperty->SetBounds(width - kRowMargin - 2 * kButtonWidth - kButtonGap, buttonTop, kButtonWidth, kButtonHeight);

  grBottom->SetBounds(0, height - kDescriptionFooterHeight, width, kDescriptionFooterHeight);
  labBottom->SetBounds(kRowMargin, 0, std::max(0, width - 2 * kRowMargin), kDescriptionFooterHeight);
}

LRESULT TFormDescription::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      // WM_SIZE can arrive during construction, before CreateControls; grTop shows that the
      // controls exist.
      if (grTop) Layout();
      break;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      // The minimum track size is in real pixels, so the design minimum is scaled.
      limits->ptMinTrackSize.x = Scale(kDescriptionMinWidth);
      limits->ptMinTrackSize.y = Scale(kDescriptionMinHeight);
      return 0;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom == tabs_ && header->code == TCN_SELCHANGE) {
        // The tab index equals the page index because CreateControls inserted each tab at its
        // PageIndex.
        Pages->SetActivePageIndex(static_cast<int>(SendMessageA(tabs_, TCM_GETCURSEL, 0, 0)));
        return 0;
      }
      break;
    }
  }
  return TForm::WndProc(message, wParam, lParam);
}

void TFormDescription::FormShow() {
  Pages->SetActivePageIndex(dpGeneral);
  // showing_ has to be set before ShowItem, so that actClean's idle update starts following the
  // list from the first idle moment.
  showing_ = true;
  DescriptionShown = true;
  wbSystem->Navigate(kBlankPage);
  wbDesc->Navigate(kBlankPage);
  ShowItem();
}

void TFormDescription::FormClose() {
  showing_ = false;
  DescriptionShown = false;
}

void TFormDescription::FormDpiChanged() {
  // TRUE redraws the strip with the new font, and Layout then moves it at the new scale.
  SendMessageA(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(ScaledFont()), TRUE);
  Layout();
}

bool TFormDescription::FormKeyDown(WORD key) {
  if (key != VK_ESCAPE) return false;
  Close();
  return true;
}

void TFormDescription::SetStatusColors(COLORREF start, COLORREF end, COLORREF rule) {
  grTop->SetColors(start, end);
  // The footer gets the start colour at both ends, so it is painted flat.
  grBottom->SetColors(start, start);
  shTop->SetColor(rule);
}

// Keyed by file and registry view: the first call for a pair runs InspectItemFile, and later calls
// return the stored facts until Clean clears the cache.
const TItemFileFacts& TFormDescription::FileFacts(const std::string& file, TRegView view) {
  auto found = files_.find({file, view});
  if (found == files_.end()) found = files_.emplace(std::pair(file, view), InspectItemFile(file, view)).first;
  return found->second;
}

void TFormDescription::ShowItem() {
  // An index outside the list leaves the window showing whatever it showed before.
  if (ItemIndex < 0 || ItemIndex >= MalwareCollector().Count()) return;
  TUnitInfo& entry = MalwareCollector().Items(ItemIndex);
  const TStatusColors colors = StatusColorsOf(entry.Status);
  SetStatusColors(ToColorRef(colors.Start), ToColorRef(colors.End), ToColorRef(colors.Rule));
  imgStatus->SetImageIndex(entry.Status);
  const std::string file = ItemFileOf(entry.FileName);
  SetText(DescriptionCaption(entry.FileName, entry.Status));
  lDesc->SetText(std::string(KindCaptionOf(entry.Kind)));
  labType->SetText(file);
  labCaption->SetText(entry.Name);
  // FollowList later uses this id, not the index, to find the entry again.
  shownId_ = MalwareCollector().IdOf(ItemIndex);
  ShowFooter();

  // GetInfoHtml may copy the company and version from the file's version data into entry, which is
  // why entry is taken by reference.
  const std::string text = GetInfoHtml(entry, file) + TrimText(entry.Description);
  LoadHtmlIntoBrowser(*wbDesc, MakeCommentsHtml(text, ExtractFileNamePart(file)));
  LoadHtmlIntoBrowser(*wbSystem, GetImportExportHtml(file, entry.View));
  ActionList.UpdateActions();
}

void TFormDescription::ShowFooter() {
  const std::string text =
      "Item " + std::to_string(ItemIndex + 1) + " of " + std::to_string(MalwareCollector().Count());
  // The text is set only when it changes, since FollowList calls this on every idle update.
  if (labBottom->Text() != text) labBottom->SetText(text);
}

bool TFormDescription::FollowList() {
  // A zero id counts as nothing shown. If the shown entry moved from index 4 to 2, IndexOfId gives
  // 2 and the footer reads "Item 3 of n".
  const std::int32_t index = shownId_ ? MalwareCollector().IndexOfId(shownId_) : -1;
  if (index < 0) {
    // A new scan emptied the list, or the entry went by another way: nothing on
    // screen may be acted on any more.
    if (showing_) Close();
    return false;
  }
  ItemIndex = index;
  ShowFooter();
  return true;
}

std::string TFormDescription::GetInfoHtml(TUnitInfo& entry, const std::string& file) {
  const TItemFileFacts& facts = FileFacts(file, entry.View);
  TInfoFields fields;
  // Without readable version data, the entry keeps its own company and version.
  if (facts.VersionRead) {
    entry.Company = facts.Version.CompanyName;
    fields.Remarks = facts.Version.FileDescription;
    // FileVersion comes first; ProductVersion is used only when FileVersion is empty.
    entry.Version = facts.Version.FileVersion.empty() ? facts.Version.ProductVersion : facts.Version.FileVersion;
  }
  fields.CLSID = entry.CLSID;
  fields.View = RegViewName(entry.View);
  fields.User = entry.User;
  fields.Place = PlaceName(entry.Place);
  if (entry.RegKey.empty()) {
    fields.Key = entry.EntryFile;
  } else {
    // Root name, one backslash, then the key: "\Software\X" and "Software\X" both end up as the
    // root followed by "\Software\X", with "\" and the value name added when there is one.
    fields.Key = RegRootName(entry.RootKey) + std::string(entry.RegKey.front() == '\\' ? "" : "\\") + entry.RegKey;
    if (!entry.ValueName.empty()) fields.Key += "\\" + entry.ValueName;
  }
  fields.Command = entry.CommandLine;
  fields.Disabled = entry.Disabled;
  fields.Flags = entry.Flags;
  fields.Details = entry.Details;
  fields.Company = entry.Company;
  fields.Version = entry.Version;
  fields.Signature = facts.Signature;
  return InfoHtml(fields);
}

std::string TFormDescription::GetImportExportHtml(const std::string& file, TRegView view) {
  return FileFacts(file, view).ImportExportHtml;
}

void TFormDescription::GoNext() {
  if (!FollowList()) return;
  // Wraps around: with 3 entries, index 2 becomes 0.
  ++ItemIndex;
  if (ItemIndex >= MalwareCollector().Count()) ItemIndex = 0;
  ShowItem();
}

void TFormDescription::GoPrev() {
  if (!FollowList()) return;
  --ItemIndex;
  // Wraps around the other way: index 0 becomes Count() - 1.
  if (ItemIndex < 0) ItemIndex = MalwareCollector().Count() - 1;
  ShowItem();
}

void TFormDescription::Clean() {
  // The item on screen, whatever happened to the list since it was shown.
  if (!FollowList()) return;
  // The id is kept before anything that may run a message loop.
  const std::uint64_t id = shownId_;
  // A copy, so the name used in the question survives any change to the list.
  const TUnitInfo entry = MalwareCollector().Items(ItemIndex);
  // Threats are removed without asking; every other status needs a Yes.
  if (entry.Status != usThreat) {
    std::string question = kConfirmRemoval;
    question.replace(question.find("%s"), 2, entry.Name);
    // Owned by this window: the main window stays disabled behind it.
    if (ConfirmBox(question, Handle()) != IDYES) return;
    // The scan's events ran while the question was open; the entry asked about
    // may have moved or gone.
    if (!FollowList()) return;
  }
  // RemoveItem works on the index that FollowList has just confirmed.
  if (!MalwareCollector().RemoveItem(ItemIndex)) {
    MessageBoxW(Handle(), Utf8ToWide(kCannotDeleteText).c_str(), Utf8ToWide(Application().Title).c_str(), MB_OK);
    return;
  }
  // The removal routines may run a message loop (closing processes, a notice
  // box): the entry is found by its identity again before it is dropped.
  const std::int32_t removed = MalwareCollector().IndexOfId(id);
  // The host hears of the removal by id, even when the entry has already left the list.
  if (OnRemoved) OnRemoved(id);
  if (removed >= 0) MalwareCollector().DeleteItem(removed);
  // The removal may have deleted files that other entries name too.
  files_.clear();
  if (MalwareCollector().Count() == 0) {
    Close();
    return;
  }
  // After a removal the window starts again at the first entry.
  ItemIndex = 0;
  ShowItem();
}

void TFormDescription::imgStatusMouseUp(UINT message, WPARAM keyFlags) {
  if (message != WM_RBUTTONUP) return;
  constexpr WPARAM kModifiers = MK_CONTROL | MK_SHIFT;
  // Alt and the Windows keys are not in the message's flags.
  const bool otherModifiers = GetKeyState(VK_MENU) < 0 || GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0;
  // Only the exact Ctrl/Shift combination in kRevealTabsKeys, with no Alt or Windows key held,
  // reveals the tabs; once shown, a second reveal does nothing.
  if ((keyFlags & kModifiers) != kRevealTabsKeys || otherModifiers) return;
  if (TabsVisible()) return;
  // The strip's selection is matched to the page already shown before the strip appears.
  SendMessageA(tabs_, TCM_SETCURSEL, Pages->ActivePageIndex(), 0);
  // Below the pages, which lie inside its display area; a sibling created
  // earlier would otherwise paint its empty body over them.
  SetWindowPos(tabs_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  Layout();
}

// Visibility is read from the strip's WS_VISIBLE style bit.
bool TFormDescription::TabsVisible() const { return (GetWindowLongA(tabs_, GWL_STYLE) & WS_VISIBLE) != 0; }

// Looks first for the item itself through IndexOfItem. Failing that, it takes the first entry
// equal in name, CLSID, file, description, status, kind and place, and returns -1 when none
// matches.
std::int32_t DescriptionEntryOf(const TUnitInfo& item) {
  TMalwareCollector& list = MalwareCollector();
  const std::int32_t index = list.IndexOfItem(item);
  if (index >= 0) return index;
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    const TUnitInfo& entry = list.Items(i);
    if (entry.Name == item.Name && entry.CLSID == item.CLSID && entry.FileName == item.FileName &&
        entry.Description == item.Description && entry.Status == item.Status && entry.Kind == item.Kind &&
        SamePlace(entry, item))
      return i;
  }
  return -1;
}

int ShowDescription(const TUnitInfo& item, const TDescriptionHost& host) {
  // Returns 0 without showing anything when a window is already open or the item is not in the
  // list.
  if (DescriptionShown || FormDescription) return 0;
  const std::int32_t index = DescriptionEntryOf(item);
  if (index < 0) return 0;
  // The form lives on the stack: ShowModal returns once it closes, and its destructor then clears
  // the globals.
  TFormDescription form(host.Owner, host.StatusImages);
  form.ItemIndex = index;
  form.OnRemoved = host.OnRemoved;
  return form.ShowModal();
}

void ShowFileProperties(HWND owner, const std::string& fileName) {
  const std::wstring file = Utf8ToWide(fileName);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = kPropertiesMask;
  info.hwnd = owner;
  info.lpVerb = L"properties";
  info.lpFile = file.c_str();
  // 0 is SW_HIDE; the verb opens the shell's own dialog.
  info.nShow = 0;
  // The outcome is not looked at: a file without a Properties dialog shows nothing.
  ShellExecuteExW(&info);
  // SEE_MASK_NOCLOSEPROCESS can hand back a process handle, and wrapping it closes that handle
  // when the function ends.
  const TKernelHandle process(info.hProcess);
}
