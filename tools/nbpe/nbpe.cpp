// nbpe [--hex] FILE
// Prints the executable format line, then "Imports:" with one line per module
// ("module: name, name, #ordinal, ..."), then "Exports:" with the export lines
// (name, ordinal and address separated by TABs). --hex writes numbers as "$%x".
// Errors go to standard error with exit status 2.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "describe/GX_PeInfo.h"
#include "nbpeOpener.h"

namespace {

constexpr int kExitError = 2;

std::string EntryText(const TPEFileInfo& info, const TImportExportItem& item) {
  return item.EntryName.empty() ? "#" + info.FormatNumber(item.EntryNumber) : item.EntryName;
}

void Print(const TPEFileInfo& info) {
  std::string out = info.FormatText() + "\nImports:\n";
  for (const TImportExport& module : info.ImportList()) {
    out += module.ModuleName + ":";
    const char* separator = " ";
    for (const TImportExportItem& item : module.Items) {
      out += separator + EntryText(info, item);
      separator = ", ";
    }
    out += '\n';
  }
  out += "Exports:\n";
  for (const std::string& line : info.ExportList()) out += line + '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint8_t numberFormat = 0;
  const std::vector<std::string> arguments = PlatformArguments(argc, argv);
  const std::string* fileName = nullptr;
  for (const std::string& arg : arguments) {
    if (arg == "--hex") {
      numberFormat = 1;
    } else if (fileName == nullptr && !arg.starts_with("--")) {
      fileName = &arg;
    } else {
      fileName = nullptr;
      break;
    }
  }
  if (fileName == nullptr) {
    std::fputs("usage: nbpe [--hex] FILE\n", stderr);
    return kExitError;
  }
  try {
    const TPEFileInfo info(*fileName, numberFormat, PlatformOpener());
    Print(info);
  } catch (const EPEFileError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return kExitError;
  }
  return 0;
}
