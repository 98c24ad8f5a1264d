#pragma once
// The description window: one found item of the removal engine's list at a time,
// with a header in the item's status colours, an HTML page of its version
// information, signer and comments, and a hidden second page listing the imports
// and exports of its file. From it the user steps through the found items, opens
// the file's Properties dialog or removes the item.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "describe/win32/uItemFile.h"
#include "inventory/uCollector.h"
#include "util/win32/uHandles.h"
#include "widgets/win32/uActions.h"
#include "widgets/win32/uDpi.h"
#include "widgets/win32/uControl.h"
#include "widgets/win32/uForm.h"
#include "widgets/win32/uGradient.h"
#include "widgets/win32/uHtmlView.h"
#include "widgets/win32/uPageControl.h"

inline constexpr int kDescriptionClientWidth = 599;
inline constexpr int kDescriptionClientHeight = 412;
inline constexpr int kDescriptionMinWidth = 500;  // whole window
inline constexpr int kDescriptionMinHeight = 350;
inline constexpr int kDescriptionHeaderHeight = 74;
inline constexpr int kDescriptionRuleHeight = 5;
inline constexpr int kDescriptionFooterHeight = 22;
inline constexpr int kStatusPictureSize = 64;
// The caption text's height in pixels.
inline constexpr int kDescriptionCaptionFontHeight = 19;
inline constexpr char kCannotDeleteText[] = "Sorry, I can't delete this item.";
// The modifier keys that, held alone while the right mouse button is released
// over the status picture, reveal the page tabs.
inline constexpr WPARAM kRevealTabsKeys = MK_CONTROL | MK_SHIFT;

enum TDescriptionPage { dpGeneral = 0, dpImportExport = 1 };

class TFormDescription : public TForm {
public:
  // A window owned by owner (may be null), centred on it, showing the status
  // pictures statusImages draws (one per status, kStatusPictureSize design pixels).
  TFormDescription(HWND owner, TImagesForDpi statusImages);
  ~TFormDescription() override;

  // The shown entry's place in the removal engine's list. The window knows the
  // entry by its identity (ShownEntryId) and sets this again from it whenever
  // the list may have changed: a place can shift under an open window.
  std::int32_t ItemIndex = 0;
  // The identity (TCollector::IdOf) of the entry on screen; 0 before ShowItem.
  std::uint64_t ShownEntryId() const noexcept { return shownId_; }

  // --- controls ---
  std::unique_ptr<TGradient> grTop;
  std::unique_ptr<TGradientImage> imgStatus;
  std::unique_ptr<TGradientLabel> labCaption;
  std::unique_ptr<TGradientLabel> labType;
  std::unique_ptr<TGradientLabel> lDesc;
  std::unique_ptr<TPanel> shTop;
  std::unique_ptr<TPageControl> Pages;
  TTabSheet* tabDesc = nullptr;
  TTabSheet* tabSys = nullptr;
  std::unique_ptr<THtmlView> wbDesc;
  std::unique_ptr<THtmlView> wbSystem;
  std::unique_ptr<TPanel> pnlButtons;
  std::unique_ptr<TButton> btnPrev;
  std::unique_ptr<TButton> btnNext;
  std::unique_ptr<TButton> btnProperty;
  std::unique_ptr<TButton> btnRemove;
  std::unique_ptr<TGradient> grBottom;
  std::unique_ptr<TGradientLabel> labBottom;

  // --- actions ---
  TActionList ActionList;
  TAction actGoPrev{"&Prev"};
  TAction actGoNext{"&Next"};
  TAction actShowProperty{"&Property"};
  TAction actClean{"&Remove"};

  // Told after an entry's item was removed from the system, before the entry
  // leaves the removal engine's list: the caller drops what shows it.
  std::function<void(std::uint64_t entryId)> OnRemoved;

  // Fills the window for ItemIndex.
  void ShowItem();
  // Finds the shown entry again after the list may have changed (a removal
  // elsewhere, more items of a running scan, a new scan): sets ItemIndex and
  // the footer's count from it, or closes the window when the entry is gone.
  // False when it is gone.
  bool FollowList();
  void SetStatusColors(COLORREF start, COLORREF end, COLORREF rule);
  // The information paragraphs of entry for its file; writes the file's company
  // and version into the entry when the file has version information.
  std::string GetInfoHtml(TUnitInfo& entry, const std::string& file);
  std::string GetImportExportHtml(const std::string& file, TRegView view);

  // The status picture's mouse release; reveals the tabs for the right button
  // with exactly the kRevealTabsKeys held.
  void imgStatusMouseUp(UINT message, WPARAM keyFlags);
  bool TabsVisible() const;
  // The system tab strip shown once the tabs are revealed.
  HWND TabsHandle() const noexcept { return tabs_; }

protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void FormShow() override;
  void FormClose() override;
  bool FormKeyDown(WORD key) override;
  void FormDpiChanged() override;

private:
  void CreateControls();
  void Layout();
  void GoPrev();
  void GoNext();
  void Clean();
  // What the window read from the file a path names in a registry view; each
  // is read once while the window lives.
  const TItemFileFacts& FileFacts(const std::string& file, TRegView view);

  void ShowFooter();

  HWND tabs_ = nullptr;  // a child: destroyed with the window
  bool showing_ = false;
  std::uint64_t shownId_ = 0;
  TFontHandle captionFont_;
  TFontHandle boldFont_;
  std::map<std::pair<std::string, TRegView>, TItemFileFacts> files_;
};

// True while a description window is on screen.
extern bool DescriptionShown;
// The description window, set while one exists.
extern TFormDescription* FormDescription;

// The entry of the removal engine's list that item (a results row's item)
// describes: TMalwareCollector::IndexOfItem, and when that finds none because a
// description window has since written the file's company into the entry, the
// first entry equal in every field the window never writes (Name, CLSID,
// FileName, Description, Status, Kind). -1 when there is none.
std::int32_t DescriptionEntryOf(const TUnitInfo& item);

// Who opens the description window: the window it is shown over (disabled while
// it is open; may be null), the status pictures of its header, and what is told
// of each removal it does.
struct TDescriptionHost {
  HWND Owner = nullptr;
  TImagesForDpi StatusImages;
  std::function<void(std::uint64_t entryId)> OnRemoved;
};

// Opens the description window on item's entry, modally, owned by host.Owner;
// returns its modal result. Returns 0 at once, showing nothing, while a
// description window is shown or when the removal engine holds no entry for item.
int ShowDescription(const TUnitInfo& item, const TDescriptionHost& host = {});

// Asks the shell to show the Properties dialog of a file; the result is ignored
// (the shell shows nothing for a missing file).
void ShowFileProperties(HWND owner, const std::string& fileName);
