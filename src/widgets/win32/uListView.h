#pragma once
// A read-only report list (the system list view) with grid lines, whole-row and
// single selection, row images, one data pointer per row, per-row colours, and
// the list's events. The system list sits inside this control, which receives
// its notifications.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "widgets/win32/uControl.h"
#include "widgets/win32/uDpi.h"

class TListView : public TControl {
public:
  explicit TListView(TControl* parent);

  HWND ListHandle() const noexcept { return list_; }
  // A column of that many design pixels.
  void AddColumn(const std::string& caption, int width);
  // The row pictures, drawn for the window's DPI.
  void SetImages(TImagesForDpi images);
  // Column widths and pictures follow the window's DPI.
  void DpiChanged() override;

  // Appends a row with one text per column; returns its index.
  int AddRow(const std::vector<std::string>& texts, int image, void* data);
  void DeleteRow(int index);
  void Clear();
  int Count() const;
  void* Data(int index) const;
  std::string Text(int index, int column) const;
  // -1 when no row is selected.
  int Selected() const;
  int SelectedCount() const;
  // Selects and focuses a row.
  void Select(int index);
  // Scrolls by dy design pixels.
  void ScrollBy(int dy);
  // Sorts the rows by their data with compare (negative, 0, positive).
  void Sort(const std::function<int(void* a, void* b)>& compare);

  std::function<void(int index, bool selected)> OnSelectItem;
  std::function<void(int column)> OnColumnClick;
  std::function<void()> OnDblClick;
  std::function<void(char key)> OnKeyPress;
  // Right click on the list, screen coordinates.
  std::function<void(POINT)> OnContextPopup;
  // Sets a row's colours before it is drawn; false keeps the list's defaults.
  std::function<bool(int index, void* data, COLORREF& back, COLORREF& text)> OnItemColors;

  // The custom-draw step for one row, reachable by tests: fills the colours of
  // draw and returns what the list is to do next.
  LRESULT CustomDraw(NMLVCUSTOMDRAW& draw);

protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  LRESULT Notify(NMHDR& header);
  HWND list_ = nullptr;  // a child: destroyed with this control's window
  int columns_ = 0;
  std::vector<int> columnWidths_;  // design pixels, as added
  TImagesForDpi images_;
};
