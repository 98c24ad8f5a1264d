/*
 * Composes the HTML pieces of an item's description: its caption, colours and kind caption,
 * labelled info paragraphs, and a preformatted listing of a TPEFileInfo's imports and exports.
 * Values taken from the inspected system are HTML-escaped before they appear in the page.
 */
#include "describe/uDescriptionPage.h"

#include <iterator>

#include "describe/GX_PeInfo.h"
#include "describe/uCommentsHtml.h"
#include "inventory/uCollector.h"
#include "util/uCommandLine.h"

namespace {

// By status: Unknown, Threat, Secure, Suspicious.
constexpr TStatusColors kStatusColors[] = {
    {0x085DBC, 0x14B3FF, 0xA8E2FF},
    {0xBC0D00, 0xFF1414, 0xFFA8A8},
    {0x0DAA50, 0x14E050, 0xA8FFA8},
    {0xBC5D08, 0xFFB314, 0xFFFFA8},
};

// By kind: BHO, Startup, ActiveX, Service.
constexpr std::string_view kKindCaptions[] = {"(Browser helper object)", "(Run from startup)",
                                              "(ActiveX component)", "(Service)"};

constexpr char kLineEnd = '\r';
constexpr std::string_view kListingEnd = "</pre></font>";

// Valid statuses are 0 to 3, the rows of kStatusColors.
bool KnownStatus(int status) { return status >= 0 && status < static_cast<int>(std::size(kStatusColors)); }

// A value read from the inspected system, as text. The page's bare-address
// conversion would turn "http://" in a value into a link whose address runs to the
// next blank, over the value's end and the following paragraphs' labels: the colon
// is written as a character reference, which that conversion does not match.
std::string TextValue(std::string_view value) { return ReplaceAll(HtmlEscape(value), "://", "&#58;//"); }

std::string Paragraph(std::string_view label, std::string_view value) {
  std::string html = "<p><b>";
  html.append(label).append("</b> ").append(TextValue(value)).append("</p>");
  return html;
}

}  // namespace

// A status outside 0 to 3 gets the row at usUnknown.
TStatusColors StatusColorsOf(int status) { return kStatusColors[KnownStatus(status) ? status : usUnknown]; }

std::string_view KindCaptionOf(int kind) {
  // A kind outside the table gives an empty caption.
  if (kind < 0 || kind >= static_cast<int>(std::size(kKindCaptions))) return {};
  return kKindCaptions[kind];
}

std::string ItemFileOf(std::string_view fileName) {
  if (fileName.empty()) return {};
  // A quoted command line yields its first parameter; anything else is used whole.
  if (fileName.front() == '"') return CommandLineParam(fileName, 0);
  return std::string(fileName);
}

std::string DescriptionCaption(std::string_view fileName, int status) {
  std::string caption = ExtractFileNamePart(fileName);
  caption += " - ";
  // An unknown status adds no name, which leaves "x.exe -  file" with two blanks.
  if (KnownStatus(status)) caption += UnitStatusNames[status];
  caption += " file";
  return caption;
}

std::string SignedByText(const TSignatureFacts& facts) {
  const std::string signer = facts.Signer.empty() ? std::string("an unnamed signer") : facts.Signer;
  switch (facts.State) {
    case TSignatureState::NoFile: return "no file to check";
    case TSignatureState::NotSigned: return "not signed";
    case TSignatureState::Verified: return signer + " (signature verified)";
    case TSignatureState::NotTrusted: return signer + " (signature not valid: " + facts.Reason + ")";
    case TSignatureState::Unchecked: return "could not be checked (" + facts.Reason + ")";
  }
  // Reached only for a State outside the enumeration.
  return {};
}

std::string InfoHtml(const TInfoFields& fields) {
  std::string html;
  if (!fields.CLSID.empty()) html += Paragraph("GUID:", fields.CLSID);
  if (!fields.View.empty()) html += Paragraph("Registry view:", fields.View);
  if (!fields.User.empty()) html += Paragraph("User:", fields.User);
  // When both are present they are combined as "Place (Key)"; otherwise the one that is present is
  // shown alone.
  if (!fields.Place.empty() || !fields.Key.empty()) {
    html += Paragraph("Started from:", fields.Key.empty() ? fields.Place
                                       : fields.Place.empty() ? fields.Key
                                                              : fields.Place + " (" + fields.Key + ")");
  }
  if (!fields.Command.empty()) html += Paragraph("Command line:", fields.Command);
  if (!fields.Disabled.empty()) html += Paragraph("Not started:", fields.Disabled);
  if (!fields.Flags.empty()) html += Paragraph("Noticed:", fields.Flags);
  if (!fields.Details.empty()) html += Paragraph("Details:", fields.Details);
  // These last four paragraphs are always written, even when their value is empty.
  html += Paragraph("Company Name:", fields.Company);
  html += Paragraph("Author's remarks:", fields.Remarks);
  html += Paragraph("Version:", fields.Version);
  html += Paragraph("Signed by:", SignedByText(fields.Signature));
  return html;
}

std::string ImportExportHtml(const TPEFileInfo& info) {
  std::string html = "<font size=3><pre><b>Imports:</b><br>";
  // Lines inside the pre block end with a carriage return.
  html += kLineEnd;
  for (const TImportExport& module : info.ImportList()) {
    // The first entry's name always (empty for an import by ordinal), then the
    // names of the further entries imported by name.
    std::string names;
    for (std::size_t i = 0; i < module.Items.size(); ++i) {
      const std::string_view name = module.Items[i].EntryName;
      if (i == 0) {
        names = name;
      } else if (!name.empty()) {
        names.append(", ").append(name);
      }
    }
    // For example, items (ordinal 5), "CreateFileA", (ordinal 7) give ">KERNEL32.dll:,
    // CreateFileA", because the first entry's empty name still leads the list.
    html.append(">").append(HtmlEscape(module.ModuleName)).append(":").append(HtmlEscape(names));
    html += kLineEnd;
  }
  html += kLineEnd;
  html += "<b>Exports:</b>";
  html += kLineEnd;
  for (const std::string& line : info.ExportList()) {
    // Tabs in each export line are kept, so the name, ordinal and address stay in columns inside
    // pre.
    html.append(">").append(HtmlEscape(line)).append(":");
    html += kLineEnd;
  }
  html.append(kListingEnd);
  return html;
}

// Returns only the closing tags, with no listing.
std::string ImportExportHtmlNoFile() { return std::string(kListingEnd); }

std::string ImportExportHtmlError(std::string_view message) {
  std::string html = "<font size=3><pre>";
  html.append(HtmlEscape(message)).append(kListingEnd);
  return html;
}
