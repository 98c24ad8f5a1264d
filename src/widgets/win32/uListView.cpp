/*
 * Wraps a report-style system list view in a frame control. The frame passes its size and font on
 * to the list. The list's WM_NOTIFY and WM_CONTEXTMENU arrive at the frame's WndProc, which turns
 * them into the On callbacks. Each row carries the caller's data pointer in its lParam: Data reads
 * it back, custom draw passes it to OnItemColors, and Sort compares rows by it. Column widths are
 * kept in design pixels so DpiChanged can scale them again, and the image list is fetched anew for
 * each DPI.
 */
#include "widgets/win32/uListView.h"

#include <utility>

#include "util/win32/uCallbackGuard.h"
#include "util/win32/uWideText.h"

namespace {

// Passed as the sort's lParamSort value; it points at the caller's std::function, which lives only
// for the duration of the synchronous sort.
struct TSortContext {
  const std::function<int(void*, void*)>* compare;
};

// The list passes in the lParams of two rows, which are the data pointers given to AddRow.
int CALLBACK CompareData(LPARAM a, LPARAM b, LPARAM context) {
  // A comparison that fails counts the two rows as equal.
  return GuardCallback(0, [&] {
    const auto* sort = reinterpret_cast<const TSortContext*>(context);
    return (*sort->compare)(reinterpret_cast<void*>(a), reinterpret_cast<void*>(b));
  });
}

}  // namespace

TListView::TListView(TControl* parent) {
  CreateHandle(parent, nullptr, WS_VISIBLE | WS_CLIPCHILDREN, 0, {});
  list_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                          0, 0, 0, 0, Handle(), nullptr, GetModuleHandleA(nullptr), nullptr);
  ListView_SetExtendedListViewStyle(list_, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  // A font the frame already has at creation goes to the list now; later fonts arrive through
  // WM_SETFONT.
  if (Font()) SendMessageA(list_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), TRUE);
}

LRESULT TListView::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      MoveWindow(list_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFONT:
      SendMessageA(list_, WM_SETFONT, wParam, lParam);
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      // Only the list's own notifications are translated; any others go to TControl.
      if (header->hwndFrom == list_) return Notify(*header);
      break;
    }
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) == list_ && OnContextPopup) {
        // The casts to short keep coordinates signed, so positions on monitors to the left of or
        // above the primary one stay negative; (-1, -1) marks a menu opened from the keyboard.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (at.x == -1 && at.y == -1) {  // from the keyboard: under the list's corner
          at = {0, 0};
          ClientToScreen(list_, &at);
        }
        OnContextPopup(at);
        return 0;
      }
      break;
  }
  return TControl::WndProc(message, wParam, lParam);
}

LRESULT TListView::Notify(NMHDR& header) {
  switch (header.code) {
    case LVN_ITEMCHANGED: {
      const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
      // This notification also fires for focus changes and with iItem -1. A row is only reported
      // when its selected bit flipped: old state focused and new state focused plus selected gives
      // an XOR with LVIS_SELECTED, so it is reported as selected.
      if ((change.uChanged & LVIF_STATE) && change.iItem >= 0 &&
          ((change.uOldState ^ change.uNewState) & LVIS_SELECTED) && OnSelectItem)
        OnSelectItem(change.iItem, (change.uNewState & LVIS_SELECTED) != 0);
      return 0;
    }
    case LVN_COLUMNCLICK:
      if (OnColumnClick) OnColumnClick(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
      return 0;
    case NM_DBLCLK:
      if (OnDblClick) OnDblClick();
      return 0;
    case LVN_KEYDOWN:
      // Only the Enter key is reported, passed on as a carriage return.
      if (reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_RETURN && OnKeyPress) OnKeyPress('\r');
      return 0;
    case NM_CUSTOMDRAW:
      // The custom-draw result must come back as the WM_NOTIFY result, which WndProc returns from
      // Notify.
      return CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW&>(header));
  }
  return 0;
}

LRESULT TListView::CustomDraw(NMLVCUSTOMDRAW& draw) {
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // Asking for item notifications makes the list send CDDS_ITEMPREPAINT for each row.
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      const int index = static_cast<int>(draw.nmcd.dwItemSpec);
      COLORREF back = draw.clrTextBk, text = draw.clrText;
      // The colours start as the list's own, so a handler can change just one of them; returning
      // false discards any changes.
      if (OnItemColors && OnItemColors(index, Data(index), back, text)) {
        draw.clrTextBk = back;
        draw.clrText = text;
      }
      return CDRF_DODEFAULT;
    }
  }
  return CDRF_DODEFAULT;
}

void TListView::AddColumn(const std::string& caption, int width) {
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  // The column is scaled now, while the design width is kept for DpiChanged; iSubItem equals the
  // insertion position, so columns are appended in order.
  column.cx = Scale(width);
  column.pszText = const_cast<char*>(caption.c_str());
  column.iSubItem = columns_;
  SendMessageA(list_, LVM_INSERTCOLUMNA, columns_, reinterpret_cast<LPARAM>(&column));
  ++columns_;
  columnWidths_.push_back(width);
}

void TListView::SetImages(TImagesForDpi images) {
  images_ = std::move(images);
  // An empty images function removes the list's image list.
  ListView_SetImageList(list_, images_ ? images_(Dpi()) : nullptr, LVSIL_SMALL);
}

void TListView::DpiChanged() {
  TControl::DpiChanged();
  // The list's own font follows its frame's (WM_SETFONT above); the rest here.
  for (int column = 0; column < static_cast<int>(columnWidths_.size()); ++column)
    ListView_SetColumnWidth(list_, column, Scale(columnWidths_[static_cast<std::size_t>(column)]));
  if (images_) ListView_SetImageList(list_, images_(Dpi()), LVSIL_SMALL);
}

// Row texts are UTF-8 and go to the control through its wide messages, so a
// name outside the ANSI code page shows as it is.
int TListView::AddRow(const std::vector<std::string>& texts, int image, void* data) {
  // A row given no texts still gets an empty first column.
  std::wstring first = Utf8ToWide(texts.empty() ? std::string() : texts[0]);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  item.iItem = Count();
  item.iImage = image;
  item.lParam = reinterpret_cast<LPARAM>(data);
  item.pszText = first.data();
  const int index = static_cast<int>(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  // A failed insert returns -1, and no subitems are set.
  if (index < 0) return index;
  // Column 0 was set with the item itself; the rest are set one by one through wide messages.
  for (std::size_t column = 1; column < texts.size(); ++column) {
    std::wstring text = Utf8ToWide(texts[column]);
    LVITEMW sub{};
    sub.iSubItem = static_cast<int>(column);
    sub.pszText = text.data();
    SendMessageW(list_, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&sub));
  }
  return index;
}

void TListView::DeleteRow(int index) { ListView_DeleteItem(list_, index); }

void TListView::Clear() { ListView_DeleteAllItems(list_); }

int TListView::Count() const { return ListView_GetItemCount(list_); }

void* TListView::Data(int index) const {
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  // An index with no row gives nullptr, just like a row whose data was null.
  if (!SendMessageA(list_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<void*>(item.lParam);
}

std::string TListView::Text(int index, int column) const {
  // A longer text comes back cut to fit this buffer with its terminator; a failed read leaves the
  // buffer zeroed, which gives an empty string.
  wchar_t buffer[1024] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = sizeof buffer / sizeof *buffer;
  SendMessageW(list_, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
  return WideToUtf8(buffer);
}

// Searching from -1 finds the first selected row, and with single selection there is at most one.
int TListView::Selected() const { return ListView_GetNextItem(list_, -1, LVNI_SELECTED); }

int TListView::SelectedCount() const { return static_cast<int>(ListView_GetSelectedCount(list_)); }

void TListView::Select(int index) {
  ListView_SetItemState(list_, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void TListView::ScrollBy(int dy) { ListView_Scroll(list_, 0, Scale(dy)); }

void TListView::Sort(const std::function<int(void* a, void* b)>& compare) {
  TSortContext context{&compare};
  // LVM_SORTITEMS takes the context in wParam and the callback in lParam, and runs synchronously,
  // so the stack context stays valid for the whole sort.
  SendMessageA(list_, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context), reinterpret_cast<LPARAM>(CompareData));
}
