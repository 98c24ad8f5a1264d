#pragma once
// What the description window shows for one found item, composed without the
// window: the status colours and kind captions, the item's file and caption, the
// information paragraphs and the imports and exports listing. Every value read
// from the inspected system (class id, version strings, signer, module and
// function names, error messages naming a file) is inserted as text, never as markup.
#include <cstdint>
#include <string>
#include <string_view>

class TPEFileInfo;

// Colours as 0xRRGGBB.
struct TStatusColors {
  std::uint32_t Start;  // header top, footer
  std::uint32_t End;    // header bottom
  std::uint32_t Rule;   // the rule under the header
};
// The colours of a status; a status outside the four known ones gets Unknown's.
TStatusColors StatusColorsOf(int status);

// "(Browser helper object)", "(Run from startup)", "(ActiveX component)",
// "(Service)"; empty for a kind outside the four.
std::string_view KindCaptionOf(int kind);

// The file an item's FileName names: empty for an empty name; for a name that
// begins with a double quote, its first command-line parameter without the
// quotes; otherwise the name unchanged.
std::string ItemFileOf(std::string_view fileName);

// The window caption: the text after the stored FileName's last backslash or
// colon, " - ", the status name and " file".
std::string DescriptionCaption(std::string_view fileName, int status);

// What the system says about a file's Authenticode signature.
enum class TSignatureState {
  NoFile,      // no regular file to check
  NotSigned,   // the file carries no signature
  Verified,    // signed, and the system trusts the signature
  NotTrusted,  // signed, but the system does not accept the signature (Reason says why)
  Unchecked,   // the system could not check the file (Reason says why)
};
struct TSignatureFacts {
  TSignatureState State = TSignatureState::NoFile;
  std::string Signer;  // the signer's name as the certificate gives it; may be empty
  std::string Reason;
};
// The text after "Signed by:".
std::string SignedByText(const TSignatureFacts& facts);

struct TInfoFields {
  std::string CLSID;
  std::string View;  // the registry view's name ("32-bit"); empty: a shared key or a 32-bit system
  std::string User;  // another user whose place it is; empty: the current user's or the machine's
  std::string Place;    // the autostart place's name ("Winlogon\\Userinit"); empty: none
  std::string Key;      // the key, and the value, the item was read at; empty: none
  std::string Command;  // the command line as stored; empty: none
  std::string Disabled;  // why Windows does not start it; empty: it does
  std::string Flags;     // what was noticed of it; empty: nothing
  std::string Details;   // what its place says of it (a task's author and triggers); empty: nothing
  std::string Company;
  std::string Remarks;
  std::string Version;
  TSignatureFacts Signature;
};
// "<p><b>GUID:</b> ...</p>" (only for a non-empty class id), "Registry view:",
// "User:", "Started from:" (the place, then the key), "Command line:" and
// "Not started:", "Noticed:" and "Details:" (each only when set), then the Company Name, Author's remarks,
// Version and Signed by paragraphs, without separators.
std::string InfoHtml(const TInfoFields& fields);

// The listing of an inspected image: an "Imports:" line, one line per module with
// its entries' names, an empty line, "Exports:" and one line per export. Lines
// end with a single CR.
std::string ImportExportHtml(const TPEFileInfo& info);
// The listing when there is no regular file: "</pre></font>" alone.
std::string ImportExportHtmlNoFile();
// The listing when the file could not be inspected: the message, as text.
std::string ImportExportHtmlError(std::string_view message);
