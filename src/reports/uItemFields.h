#pragma once
// The fields of a listed item, in one table that every output follows: the
// results list's columns, the scan log's block, the console scanner's table
// and CSV, and JSON. A field is added to all of them by adding its row.
#include <optional>
#include <span>
#include <string>

#include "inventory/uCollector.h"

enum class TItemFieldId {
  Status, Kind, Name, File, Comments, Company, Version, ClassId, View, User, Place, Key, Command, Disabled, Flags
};

// Where a field stands in a log block: on the block's first line (after the
// status, one blank between), on a line of its own, or not at all.
enum class TLogPlace { None, Heading, Line };

struct TItemField {
  TItemFieldId id;
  const char* header;   // column header of the console table and CSV; null: not a column there
  const char* jsonKey;  // member name in JSON; null: not a member
  // The results list: its column (0-based), caption and width; column -1: not shown there.
  int listColumn;
  const char* listCaption;
  int listWidth;
  TLogPlace log;
  // The value as stored (table, CSV, JSON) and as the list and the log show
  // it (null: the same).
  std::string (*stored)(const TUnitInfo& item);
  std::string (*shown)(const TUnitInfo& item);
};

// Every field, in the order of the table, CSV and JSON.
std::span<const TItemField> ItemFields();
const TItemField& ItemField(TItemFieldId id);
// The field shown in a column of the results list; null for no such column.
const TItemField* ListField(int column);
int ListColumnCount();

std::string StoredText(const TItemField& field, const TUnitInfo& item);
std::string ShownText(const TItemField& field, const TUnitInfo& item);

// The words of an item's status and kind ("Threat", "BHO").
std::string StatusName(const TUnitInfo& item);
std::string KindName(const TUnitInfo& item);
