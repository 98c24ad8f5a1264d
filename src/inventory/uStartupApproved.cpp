/*
 * Turns a Run key into the key of its StartupApproved marks, keeping whatever root and prefix come
 * before the Run key's path, and reads whether a mark's first byte is odd.
 */
#include "inventory/uStartupApproved.h"

#include "util/uText.h"

namespace {

constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kMarksKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\";

}  // namespace

std::string StartupFolderMarksKey() { return std::string(kMarksKey) + "StartupFolder"; }

bool MarksDisabled(std::string_view data) { return !data.empty() && (static_cast<unsigned char>(data[0]) & 1u); }

std::string StartupApprovedKeyOf(std::string_view runKey, TRegView view) {
  if (runKey.size() < kRunKey.size()) return {};
  const std::size_t at = runKey.size() - kRunKey.size();
  if (!EqualsIgnoringAsciiCase(runKey.substr(at), kRunKey)) return {};
  // The matched path must begin a key name, so "XSoftware\...\Run" gives the empty text.
  if (at > 0 && runKey[at - 1] != '\\') return {};
  return std::string(runKey.substr(0, at)) + kMarksKey + (view == TRegView::Bits32 ? "Run32" : "Run");
}
