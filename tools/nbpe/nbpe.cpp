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

void Write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Written piece by piece: a crafted file's listing runs to tens of megabytes
// (hundreds of thousands of imported names), which a single string would hold
// whole, and several times over while it grows.
void Print(const TPEFileInfo& info) {
  Write(info.FormatText());
  Write("\nImports:\n");
  for (const TImportExport& module : info.ImportList()) {
    Write(module.ModuleName);
    Write(":");
    std::string_view separator = " ";
    for (const TImportExportItem& item : module.Items) {
      Write(separator);
      if (item.EntryName.empty()) {
        Write("#");
        Write(info.FormatNumber(item.EntryNumber));
      } else {
        Write(item.EntryName);
      }
      separator = ", ";
    }
    Write("\n");
  }
  Write("Exports:\n");
  for (const std::string& line : info.ExportList()) {
    Write(line);
    Write("\n");
  }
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
