/*
 * Wraps each toolkit window in a TControl. CreateHandle makes either a window of the toolkit's own
 * class or a subclassed system control, and stores the object pointer in the window's user data;
 * both window procedures then reach Dispatch, which finds the object and calls its virtual
 * WndProc. Windows of the toolkit's class are drawn by Paint overrides, while system controls fall
 * through to their own procedure. Geometry is kept in design pixels and scaled by the DPI held on
 * the top-level control, and colour and font pass from parent to child until a control sets its
 * own.
 */
#include "widgets/win32/uControl.h"

#include "util/win32/uCallbackGuard.h"
#include "util/win32/uHandles.h"
#include "util/win32/uWideText.h"
#include "widgets/win32/uActions.h"
#include "widgets/win32/uApplication.h"
#include "widgets/win32/uDpi.h"

namespace {

// A Unicode window class, and system controls subclassed with Unicode window
// procedures: texts reach every window as UTF-16, so a caption holding letters
// outside the ANSI code page is never turned into question marks on the way.
constexpr wchar_t kToolkitClass[] = L"NettlebaneControl";

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

}  // namespace

TControl::~TControl() {
  if (handle_) {
    // The window may outlive us for a moment during DestroyWindow: stop routing to this object first.
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    // Puts the system control's own procedure back, so the messages of DestroyWindow go to it
    // rather than through SubclassProc to DefWindowProcW.
    if (systemProc_) SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(systemProc_));
    DestroyWindow(handle_);
  }
}

TControl* TControl::FromHandle(HWND window) noexcept {
  if (!window) return nullptr;
  // Returns whatever pointer the window's user data holds; null when that value is zero.
  return reinterpret_cast<TControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void TControl::CreateHandle(TControl* parent, LPCSTR className, DWORD style, DWORD exStyle,
                            const std::string& text) {
  // The window class is registered once per process, by a static initialiser; a failed
  // registration is not reported here.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = StaticWndProc;
    wc.hInstance = Instance();
    wc.hCursor = nullptr;  // set per control on WM_SETCURSOR
    wc.hIcon = LoadIconW(Instance(), MAKEINTRESOURCEW(1));
    wc.lpszClassName = kToolkitClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  parent_ = parent;
  HWND parentHandle = parent ? parent->Handle() : nullptr;
  // A parent makes the window a child; without one it is a top-level window.
  if (parent) style |= WS_CHILD;
  const std::wstring wideText = Utf8ToWide(text);
  if (!className) {
    // this travels as the creation parameter, so StaticWndProc ties the object to the window on
    // WM_NCCREATE, before CreateWindowExW returns.
    handle_ = CreateWindowExW(exStyle, kToolkitClass, wideText.c_str(), style, 0, 0, 0, 0, parentHandle,
                              nullptr, Instance(), this);
  } else {
    // A system class is created first and subclassed afterwards: messages sent during its creation
    // go only to the system procedure.
    handle_ = CreateWindowExW(exStyle, Utf8ToWide(className).c_str(), wideText.c_str(), style, 0, 0, 0, 0,
                              parentHandle, nullptr, Instance(), nullptr);
    if (handle_) {
      SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      systemProc_ = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    }
  }
  // A child takes its parent's font at creation; later changes reach it through the parent's
  // ApplyFont.
  if (parent && parent->Font()) ApplyFont(parent->Font());
}

LRESULT CALLBACK TControl::StaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* control = static_cast<TControl*>(create->lpCreateParams);
    // handle_ is set here because CreateWindowExW has not returned yet, and the messages that
    // follow during creation reach WndProc through this object.
    control->handle_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  }
  return Dispatch(window, message, wParam, lParam);
}

LRESULT CALLBACK TControl::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Dispatch(window, message, wParam, lParam);
}

LRESULT TControl::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TControl* control = FromHandle(window);
  if (!control) return DefWindowProcW(window, message, wParam, lParam);
  // An error no handler expected is shown in the application's error box and
  // the program goes on.
  return GuardCallback(LRESULT{0}, [&] { return control->WndProc(message, wParam, lParam); });
}

LRESULT TControl::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Subclassed system controls go on to their original procedure; toolkit windows to
  // DefWindowProcW.
  if (systemProc_) return CallWindowProcW(systemProc_, handle_, message, wParam, lParam);
  return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT TControl::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // A child control sends its notification with its own HWND in lParam and the code in the
      // high word of wParam; menus and accelerators have lParam 0 and take the default path.
      if (lParam) {
        if (TControl* child = FromHandle(reinterpret_cast<HWND>(lParam))) {
          child->CommandNotify(HIWORD(wParam));
          return 0;
        }
      }
      break;
    case WM_ERASEBKGND:
      if (!systemProc_) return 1;  // Paint fills the whole client area
      break;
    case WM_PAINT:
      if (!systemProc_) {
        PAINTSTRUCT ps;
        // Ended also when Paint raises: a paint left open would stop every later one.
        TPaintDC painting = BeginPaintOwner(handle_, ps);
        // When BeginPaint gave no device context, nothing is drawn.
        if (!painting) return 0;
        RECT client = PixelClientRect();
        Paint(ps.hdc, client);
        return 0;
      }
      break;
    case WM_SETCURSOR:
      // Only inside the client area; over borders and captions the default procedure picks the
      // cursor.
      if (!systemProc_ && LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(LoadCursorA(nullptr, cursor_));
        return TRUE;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // System children (check boxes, buttons) draw on this control's colour.
      COLORREF back = Color();
      if (back != kNoColor) {
        // One brush for every control, kept across messages: it is remade only when the colour
        // asked for differs from the last one, and the handle returned stays the same until then.
        static TBrushHandle brush;
        static COLORREF brushColor = kNoColor;
        if (!brush || brushColor != back) {
          brush.reset(CreateSolidBrush(back));
          brushColor = back;
        }
        SetBkColor(reinterpret_cast<HDC>(wParam), back);
        return reinterpret_cast<LRESULT>(brush.get());
      }
      break;
    }
  }
  return DefaultProc(message, wParam, lParam);
}

void TControl::Paint(HDC dc, const RECT& client) { FillBackground(dc, client); }

void TControl::FillBackground(HDC dc, const RECT& area) {
  COLORREF back = Color();
  // kNoColor all the way up the parents falls back to the system's button-face colour.
  if (back == kNoColor) back = GetSysColor(COLOR_BTNFACE);
  // The stock DC brush takes the colour, so no brush is created for each paint.
  SetDCBrushColor(dc, back);
  FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void TControl::PaintText(HDC dc, const RECT& area, UINT format) {
  const std::string text = Text();
  // With no font set, the stock GUI font is used.
  TSelectGuard font(dc, Font() ? ScaledFont() : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, TextColor());
  RECT r = area;
  std::wstring wide = Utf8ToWide(text);
  // The length is passed explicitly, so the wide string need not be searched for its end.
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, format);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Width and height become right and bottom edges: SetBounds(10, 20, 100, 30) stores {10, 20,
  // 110, 50}.
  bounds_ = {left, top, left + width, top + height};
  hasBounds_ = true;
  ApplyBounds();
}

void TControl::ApplyBounds() {
  // Each edge is scaled, not the width: neighbours that meet at 100 % still
  // meet at any scale.
  const RECT pixels = ScaleRect(bounds_);
  // At 144 DPI those bounds become left 15, top 30, right 165, bottom 75, so the window is 150 by
  // 45 pixels.
  SetWindowPos(handle_, nullptr, pixels.left, pixels.top, pixels.right - pixels.left, pixels.bottom - pixels.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT TControl::PixelClientRect() const {
  RECT r{};
  GetClientRect(handle_, &r);
  return r;
}

RECT TControl::ClientRect() const { return UnscaleRect(PixelClientRect()); }

int TControl::Width() const {
  RECT r{};
  GetWindowRect(handle_, &r);
  // The window rectangle, borders included, turned back into design pixels.
  return Unscale(r.right - r.left);
}

int TControl::Height() const {
  RECT r{};
  GetWindowRect(handle_, &r);
  return Unscale(r.bottom - r.top);
}

int TControl::Dpi() const noexcept {
  const TControl* top = this;
  while (top->parent_) top = top->parent_;
  return top->dpi_;
}

// MulDiv rounds: 10 design pixels at 144 DPI are 15, and 7 are 11 (10.5 rounded).
int TControl::Scale(int designPixels) const { return ScaleToDpi(designPixels, Dpi()); }

int TControl::Unscale(int pixels) const { return UnscaleFromDpi(pixels, Dpi()); }

RECT TControl::ScaleRect(const RECT& design) const {
  return {Scale(design.left), Scale(design.top), Scale(design.right), Scale(design.bottom)};
}

RECT TControl::UnscaleRect(const RECT& pixels) const {
  return {Unscale(pixels.left), Unscale(pixels.top), Unscale(pixels.right), Unscale(pixels.bottom)};
}

void TControl::DpiChanged() {
  // A control never placed with SetBounds keeps the position the system gave it.
  if (hasBounds_) ApplyBounds();
  // The design font stays in font_; only the window gets the copy scaled to the new DPI.
  if (font_) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(ScaledFont()), TRUE);
  Invalidate();
}

void TControl::SetVisible(bool visible) { ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE); }

// Reads this window's own WS_VISIBLE style, so a control stays true while its parent is hidden.
bool TControl::Visible() const { return (GetWindowLongA(handle_, GWL_STYLE) & WS_VISIBLE) != 0; }

// Texts are UTF-8; the system's window text is UTF-16.
void TControl::SetText(const std::string& text) {
  SetWindowTextW(handle_, Utf8ToWide(text).c_str());
  Invalidate();
}

std::string TControl::Text() const {
  int length = GetWindowTextLengthW(handle_);
  // One more character than the length, for the terminator that GetWindowTextW writes.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  int copied = GetWindowTextW(handle_, text.data(), length + 1);
  // The count actually copied decides the size; a failed call yields an empty text.
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return WideToUtf8(text);
}

void TControl::SetColor(COLORREF color) {
  color_ = color;
  Invalidate();
}

COLORREF TControl::Color() const {
  // Walks up the parents to the first colour set; a top-level control without one returns
  // kNoColor.
  if (color_ != kNoColor || !parent_) return color_;
  return parent_->Color();
}

void TControl::SetFont(HFONT font) {
  // Marks the font as this control's own, so a parent's later ApplyFont leaves it alone.
  ownFont_ = true;
  ApplyFont(font);
}

void TControl::ApplyFont(HFONT font) {
  font_ = font;
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(ScaledFont()), TRUE);
  Invalidate();
  // A control made before its parent had a font (a page's controls are made
  // before the theme is applied) would otherwise keep the system's font, whose
  // wider letters do not fit the control.
  for (HWND child = GetWindow(handle_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    TControl* control = FromHandle(child);
    // Only direct children that still follow this control's font; their own ApplyFont then carries
    // it on to deeper levels.
    if (control && control->parent_ == this && !control->ownFont_) control->ApplyFont(font);
  }
}

HFONT TControl::ScaledFont() const { return FontForDpi(font_, Dpi()); }

void TControl::SetTextColor(COLORREF color) {
  textColor_ = color;
  Invalidate();
}

void TControl::Invalidate() {
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

// --- TPanel ---

TPanel::TPanel(TControl* parent, COLORREF color) {
  // WS_CLIPCHILDREN keeps the panel's background fill from drawing over its children.
  CreateHandle(parent, nullptr, WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, {});
  SetColor(color);
}

void TPanel::SetCaptionVisible(bool visible) {
  showCaption_ = visible;
  Invalidate();
}

void TPanel::Paint(HDC dc, const RECT& client) {
  FillBackground(dc, client);
  if (!showCaption_) return;
  // The caption is the window text, centred on one line, with no prefix letters underlined.
  PaintText(dc, client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// --- TLabel ---

TLabel::TLabel(TControl* parent, const std::string& caption) {
  CreateHandle(parent, nullptr, WS_VISIBLE, 0, caption);
}

void TLabel::Paint(HDC dc, const RECT& client) {
  FillBackground(dc, client);
  // SetAlignment does not invalidate, so a new format shows at the next paint.
  PaintText(dc, client, format_);
}

// --- TPaintBox ---

TPaintBox::TPaintBox(TControl* parent) { CreateHandle(parent, nullptr, WS_VISIBLE, 0, {}); }

LRESULT TPaintBox::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (OnMouseDown) {
        // Signed: a press left of the picture (captured mouse) gives a negative X.
        // Rounded down, so the one-pixel gaps of a design stay one pixel wide.
        const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
        const int dpi = Dpi();
        const auto design = [dpi](int pixels) {
          const int scaled = pixels * kDesignDpi;
          // Rounds toward minus infinity; at 144 DPI, x = 3 gives 2, x = 2 gives 1, and x = -1
          // gives -1, where plain division would give 0.
          return scaled >= 0 ? scaled / dpi : -((-scaled + dpi - 1) / dpi);
        };
        OnMouseDown(design(x), design(y));
      }
      // The press is consumed whether or not a handler is set: the default procedure never sees
      // it.
      return 0;
  }
  return TControl::WndProc(message, wParam, lParam);
}

void TPaintBox::Paint(HDC dc, const RECT& client) {
  if (!OnPaint) {
    FillBackground(dc, client);
    return;
  }
  const int dpi = Dpi();
  if (dpi == kDesignDpi) {
    // At the design DPI pixels and design pixels are the same, so no transform is set.
    OnPaint(dc, client);
    return;
  }
  // SaveDC and RestoreDC bring back the graphics mode and the world transform after OnPaint.
  const int saved = SaveDC(dc);
  SetGraphicsMode(dc, GM_ADVANCED);
  const FLOAT scale = static_cast<FLOAT>(dpi) / kDesignDpi;
  const XFORM transform{scale, 0, 0, scale, 0, 0};
  SetWorldTransform(dc, &transform);
  // The design rectangle that covers the whole client area.
  const RECT design{0, 0, (client.right * kDesignDpi + dpi - 1) / dpi, (client.bottom * kDesignDpi + dpi - 1) / dpi};
  OnPaint(dc, design);
  RestoreDC(dc, saved);
}

// --- TButton ---

TButton::TButton(TControl* parent, const std::string& caption) {
  CreateHandle(parent, "BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, caption);
}

void TButton::SetAction(TAction& action) {
  // The action is held by reference and must outlive the button.
  OnClick = [&action] { action.Execute(); };
  // The listener holds this button and must not be called after the button is destroyed.
  action.AddListener([this](const TAction& a) {
    // The caption is set only when it differs, so the listener calls that follow each state change
    // do not repaint the button needlessly.
    if (Text() != a.Caption()) SetText(a.Caption());
    SetEnabled(a.Enabled());
    SetVisible(a.Visible());
  });
}

void TButton::SetEnabled(bool enabled) { EnableWindow(Handle(), enabled ? TRUE : FALSE); }

bool TButton::Enabled() const { return IsWindowEnabled(Handle()) != FALSE; }

void TButton::Click() {
  // A system click (BN_CLICKED) and a call from code both pass through here, and neither does
  // anything while the button is disabled.
  if (Enabled() && OnClick) OnClick();
}
