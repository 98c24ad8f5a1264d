#include "reports/uItemFields.h"

#include "inventory/uAutostartPlaces.h"

namespace {

constexpr char kUnknownVendor[] = "(unknown)";

std::string NameOf(const TUnitInfo& item) { return item.Name; }
std::string FileOf(const TUnitInfo& item) { return item.FileName; }
std::string DescriptionOf(const TUnitInfo& item) { return item.Description; }
std::string CompanyOf(const TUnitInfo& item) { return item.Company; }
std::string VersionOf(const TUnitInfo& item) { return item.Version; }
std::string ClassIdOf(const TUnitInfo& item) { return item.CLSID; }
std::string ViewOf(const TUnitInfo& item) { return std::string(RegViewName(item.View)); }
std::string UserOf(const TUnitInfo& item) { return item.User; }
std::string PlaceOf(const TUnitInfo& item) { return std::string(PlaceName(item.Place)); }
// The key the item was read at, as the registry editor names it; or the file
// that is the item.
std::string KeyOf(const TUnitInfo& item) {
  if (item.RegKey.empty()) return item.EntryFile;
  std::string key = RegRootName(item.RootKey);
  if (item.RegKey.front() != '\\') key += '\\';
  return key + item.RegKey;
}
std::string CommandOf(const TUnitInfo& item) { return item.CommandLine; }
std::string DisabledOf(const TUnitInfo& item) { return item.Disabled; }
std::string FlagsOf(const TUnitInfo& item) { return item.Flags; }
// Two values of one name in the two registry views, or in two users' keys, are
// two rows a user tells apart: one outside the native view says which it is,
// one of another user whose.
std::string NameShown(const TUnitInfo& item) {
  std::string shown = item.Name + std::string(RegViewSuffix(item.View));
  if (!item.User.empty()) shown += " (user " + item.User + ")";
  if (!item.Disabled.empty()) shown += " (" + item.Disabled + ")";
  return shown;
}
// The list and the log show the file when there is no description.
std::string CommentsShown(const TUnitInfo& item) { return item.Description.empty() ? item.FileName : item.Description; }
std::string VendorShown(const TUnitInfo& item) { return item.Company.empty() ? kUnknownVendor : item.Company; }

// id, header, JSON key, list column, caption, width, log place, stored, shown
const TItemField kFields[] = {
    {TItemFieldId::Status, "Status", "status", -1, nullptr, 0, TLogPlace::Heading, &StatusName, nullptr},
    {TItemFieldId::Kind, "Type", "kind", 1, "Type", 50, TLogPlace::Heading, &KindName, nullptr},
    {TItemFieldId::Name, "Name", "name", 0, "Name", 159, TLogPlace::Line, &NameOf, &NameShown},
    {TItemFieldId::File, "File", "file", -1, nullptr, 0, TLogPlace::Line, &FileOf, nullptr},
    {TItemFieldId::Comments, "Comments", "comments", 3, "Comments", 300, TLogPlace::Line, &DescriptionOf,
     &CommentsShown},
    {TItemFieldId::Company, nullptr, "company", 2, "Vendor", 100, TLogPlace::None, &CompanyOf, &VendorShown},
    {TItemFieldId::Version, nullptr, "version", -1, nullptr, 0, TLogPlace::None, &VersionOf, nullptr},
    {TItemFieldId::ClassId, nullptr, "classId", -1, nullptr, 0, TLogPlace::None, &ClassIdOf, nullptr},
    {TItemFieldId::View, "View", "view", -1, nullptr, 0, TLogPlace::None, &ViewOf, nullptr},
    {TItemFieldId::User, "User", "user", -1, nullptr, 0, TLogPlace::None, &UserOf, nullptr},
    {TItemFieldId::Place, "Place", "place", -1, nullptr, 0, TLogPlace::None, &PlaceOf, nullptr},
    {TItemFieldId::Key, "Key", "key", -1, nullptr, 0, TLogPlace::None, &KeyOf, nullptr},
    {TItemFieldId::Command, "Command", "command", -1, nullptr, 0, TLogPlace::None, &CommandOf, nullptr},
    {TItemFieldId::Disabled, "Disabled", "disabled", -1, nullptr, 0, TLogPlace::None, &DisabledOf, nullptr},
    {TItemFieldId::Flags, "Flags", "flags", -1, nullptr, 0, TLogPlace::None, &FlagsOf, nullptr},
};

}  // namespace

std::span<const TItemField> ItemFields() { return kFields; }

const TItemField& ItemField(TItemFieldId id) {
  for (const TItemField& field : kFields)
    if (field.id == id) return field;
  return kFields[0];  // not reached: every id has its row
}

const TItemField* ListField(int column) {
  if (column < 0) return nullptr;
  for (const TItemField& field : kFields)
    if (field.listColumn == column) return &field;
  return nullptr;
}

int ListColumnCount() {
  int count = 0;
  for (const TItemField& field : kFields) count += field.listColumn >= 0 ? 1 : 0;
  return count;
}

std::string StoredText(const TItemField& field, const TUnitInfo& item) { return field.stored(item); }

std::string ShownText(const TItemField& field, const TUnitInfo& item) {
  return field.shown ? field.shown(item) : field.stored(item);
}

std::string StatusName(const TUnitInfo& item) { return UnitStatusNames[item.Status < 4 ? item.Status : 0]; }

std::string KindName(const TUnitInfo& item) { return item.Kind < 4 ? UnitKindNames[item.Kind] : ""; }
