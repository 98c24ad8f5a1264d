/*
 * Chooses which registry views a reader walks, and names them. The names RegViewName gives are
 * exactly those that RegViewOfName turns back into views.
 */
#include "util/uRegView.h"

std::vector<TRegView> RegViewsToRead(bool system64) {
  if (system64) return {TRegView::Bits64, TRegView::Bits32};
  return {TRegView::Default};
}

std::vector<TRegView> ViewsOfPlace(const std::vector<TRegView>& opened, bool shared) {
  // Two or more views that opened one shared key collapse to Default, so that key is read once. A
  // single opened view stays as it is.
  if (shared && opened.size() > 1) return {TRegView::Default};
  return opened;
}

std::string_view RegViewName(TRegView view) {
  switch (view) {
    case TRegView::Bits64:
      return "64-bit";
    case TRegView::Bits32:
      return "32-bit";
    case TRegView::Default:
      break;
  }
  // Default is named by the empty text, so RegViewOfName maps an empty name to Default.
  return {};
}

std::optional<TRegView> RegViewOfName(std::string_view name) {
  for (const TRegView view : {TRegView::Default, TRegView::Bits64, TRegView::Bits32})
    if (name == RegViewName(view)) return view;
  return std::nullopt;
}

std::string_view RegViewSuffix(TRegView view) { return view == TRegView::Bits32 ? " (32-bit)" : ""; }
