#pragma once
// Base of every window the toolkit makes: owns its HWND, routes the window's
// messages to virtual handlers, and keeps the few properties the pages set
// (bounds, visibility, text, colour, font).
#include <windows.h>

#include <functional>
#include <string>

// "No colour of its own": the control paints with its parent's colour.
inline constexpr COLORREF kNoColor = 0xFFFFFFFF;

class TControl {
public:
  TControl() = default;
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  HWND Handle() const noexcept { return handle_; }
  TControl* Parent() const noexcept { return parent_; }

  // Bounds, sizes and the client rectangle are in design pixels (kDesignDpi,
  // see uDpi.h): the toolkit scales them by the window's DPI where they meet
  // the system, so layouts are written once, for 100 %.
  void SetBounds(int left, int top, int width, int height);
  RECT ClientRect() const;
  int Width() const;
  int Height() const;
  // The client rectangle in the window's own pixels, for painting.
  RECT PixelClientRect() const;

  // The DPI of the top-level window this control is on.
  int Dpi() const noexcept;
  // A design length in this control's pixels, and back.
  int Scale(int designPixels) const;
  int Unscale(int pixels) const;
  RECT ScaleRect(const RECT& design) const;
  RECT UnscaleRect(const RECT& pixels) const;
  // The window's DPI changed: bounds and font are applied again at the new
  // scale. Controls with more that depends on it (columns, pictures) add theirs.
  virtual void DpiChanged();

  void SetVisible(bool visible);
  bool Visible() const;
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  void SetText(const std::string& text);
  std::string Text() const;

  // Background colour for controls the toolkit paints itself; kNoColor takes the parent's.
  void SetColor(COLORREF color);
  COLORREF Color() const;
  // A design font (not owned: fonts belong to the theme or the form) for this
  // control and every child that has none of its own set; the window gets it
  // scaled to its DPI. Until one is set, a control takes its parent's.
  void SetFont(HFONT font);
  HFONT Font() const noexcept { return font_; }
  // The font as the window uses it: Font() at the window's DPI.
  HFONT ScaledFont() const;
  void SetTextColor(COLORREF color);
  COLORREF TextColor() const noexcept { return textColor_; }
  void SetCursor(LPCSTR systemCursor) noexcept { cursor_ = systemCursor; }

  void Invalidate();

  // The control that owns this HWND, or null when the window is not one of ours.
  static TControl* FromHandle(HWND window) noexcept;

protected:
  // Creates the window as a child of parent (or a top-level window when parent is null).
  // className null: the toolkit's own painted class.
  void CreateHandle(TControl* parent, LPCSTR className, DWORD style, DWORD exStyle,
                    const std::string& text);
  virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
  // A notification from a system control: WM_COMMAND's code arrives at the child it concerns.
  virtual void CommandNotify(WORD /*code*/) {}
  LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Paints the control; the default fills the background.
  virtual void Paint(HDC dc, const RECT& client);
  void FillBackground(HDC dc, const RECT& area);
  // Draws the window text in the control's font and text colour.
  void PaintText(HDC dc, const RECT& area, UINT drawTextFormat);

  // Kept on the top-level control only (TForm sets it); children ask Dpi().
  void SetOwnDpi(int dpi) noexcept { dpi_ = dpi; }

private:
  static LRESULT CALLBACK StaticWndProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT Dispatch(HWND, UINT, WPARAM, LPARAM);
  // Sets the font here and in the children that follow this control's.
  void ApplyFont(HFONT font);
  void ApplyBounds();

  HWND handle_ = nullptr;
  int dpi_ = 96;
  RECT bounds_{};            // design pixels, as last set
  bool hasBounds_ = false;
  bool ownFont_ = false;     // set by SetFont: no longer the parent's
  TControl* parent_ = nullptr;
  WNDPROC systemProc_ = nullptr;  // for subclassed system controls (buttons, edits)
  COLORREF color_ = kNoColor;
  COLORREF textColor_ = RGB(0, 0, 0);
  HFONT font_ = nullptr;
  LPCSTR cursor_ = IDC_ARROW;
};

// A plain container, optionally with a centred caption.
class TPanel : public TControl {
public:
  TPanel(TControl* parent, COLORREF color = kNoColor);
  void SetCaptionVisible(bool visible);

protected:
  void Paint(HDC dc, const RECT& client) override;

private:
  bool showCaption_ = false;
};

// One line (or a wrapped block) of text painted on its parent's colour.
class TLabel : public TControl {
public:
  explicit TLabel(TControl* parent, const std::string& caption = {});
  void SetAlignment(UINT drawTextFormat) { format_ = drawTextFormat; }

protected:
  void Paint(HDC dc, const RECT& client) override;

private:
  UINT format_ = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
};

// A control that its owner paints, with a mouse-press event: banners and pictures.
class TPaintBox : public TControl {
public:
  explicit TPaintBox(TControl* parent);
  // Paints in design pixels: the device context is scaled to the window's DPI
  // (lines, shapes and text drawn at the screen's resolution, not stretched).
  std::function<void(HDC, const RECT&)> OnPaint;
  // X and Y in design pixels, the mouse button being irrelevant.
  std::function<void(int x, int y)> OnMouseDown;

protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC dc, const RECT& client) override;
};

class TAction;

// A system push button, optionally bound to an action whose state it shows.
class TButton : public TControl {
public:
  TButton(TControl* parent, const std::string& caption);
  void SetAction(TAction& action);
  std::function<void()> OnClick;
  void SetEnabled(bool enabled);
  bool Enabled() const;
  void Click();

protected:
  void CommandNotify(WORD code) override {
    if (code == BN_CLICKED) Click();
  }
};
