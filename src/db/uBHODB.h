#pragma once
#include <string>
#include <string_view>

#include "db/uBaseDB.h"

// Browser helper objects: fixed columns. Looked up with FindItem.
class TBHODB : public TBaseDB {
public:
  void LoadFromFile(const std::string& fileName) override;
  std::unique_ptr<TBaseDB> NewEmpty() const override { return std::make_unique<TBHODB>(); }
};

// Column 1 the verdict, columns 3 to 38 the class identifier without braces,
// column 41 on the description; columns 2, 39 and 40 are never read. Nothing for
// an empty line (a line of blanks still gives a record).
bool ParseBHOLine(int lineNumber, std::string_view line, TRecordDraft& record, std::string& message);

extern TBHODB BHODB;  // "dbase.nb2"
