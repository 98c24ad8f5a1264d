#pragma once
#include <string>
#include <string_view>

#include "db/uBaseDB.h"

// ActiveX components: description, verdict letter, class identifier without
// braces and, optionally, two more fields, tab-separated.
class TActiveXDB : public TBaseDB {
public:
  void LoadFromFile(const std::string& fileName) override;
  std::unique_ptr<TBaseDB> NewEmpty() const override { return std::make_unique<TActiveXDB>(); }
  // Every record, in list order, whose key equals the class identifier. Returns their number.
  int FindItems(std::string_view classId, TArrViruses& items) const;
};

// A record for every non-empty line: one with fewer than three fields gives an
// empty record (no key, NUL verdict) that no class identifier finds; exactly
// five fields put the fourth and fifth into the description.
bool ParseActiveXLine(int lineNumber, std::string_view line, TRecordDraft& record, std::string& message);

extern TActiveXDB ActiveXDB;  // "dbase.nb3"
