#pragma once
// The main window's History Files page: one row per scan log in the logs folder
// beside the program, coloured by what the log found; the selected log shown as
// text in the pane under the list; a double click opens the file; Clear History
// deletes the listed logs.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reports/uHistory.h"
#include "widgets/win32/uActions.h"
#include "widgets/win32/uControl.h"
#include "widgets/win32/uHtmlView.h"
#include "widgets/win32/uListView.h"
#include "widgets/win32/uPopupMenu.h"
#include "widgets/win32/uSplitter.h"

// Columns of the history list.
enum THistoryColumn { hcDateTime = 0, hcApplication = 1, hcResult = 2 };

inline constexpr int kHistoryPaneHeight = 240;

class THistoryPage {
public:
  // Creates the controls on page, in the area from `top` to `bottom`; owner is
  // the window that owns the shell's open request and the popup menu.
  THistoryPage(TControl& page, TControl& owner, int top, int bottom);

  std::unique_ptr<TListView> lvHistory;  // each row's data is its THistoryEntry
  std::unique_ptr<TSplitter> Splitter2;
  std::unique_ptr<TPanel> pnlHistoryDesc;
  std::unique_ptr<THtmlView> EmbeddedWB1;
  std::unique_ptr<TButton> btnClearHistory;
  TPopupMenu popHistory;
  TActionList ActionList;
  TAction actClearHistory{"Clear &History"};

  // Rebuilds the list from the "logs" folder of appDir (which ends with a
  // separator). The last row is selected and its log shown, once.
  void LoadHistory(const std::string& appDir);

  // Opens a log file in the application the system associates with it; tests replace it.
  std::function<void(const std::string& path)> OpenFile;

  // The entry behind a row; null for no such row.
  const THistoryEntry* RowEntry(int row) const;
  // A row's colours by its marker.
  static void MarkerColors(char marker, COLORREF& back, COLORREF& text);

  void lvHistorySelectItem(int row, bool selected);
  void lvHistoryDblClick();
  void actClearHistoryExecute();
  void SetFont(HFONT font);

private:
  void Layout();
  void ShowPane();

  TControl& owner_;
  int top_, bottom_;
  int paneHeight_ = kHistoryPaneHeight;
  // Rows point into this list; it is replaced only after the rows are gone.
  std::vector<std::unique_ptr<THistoryEntry>> entries_;
};
