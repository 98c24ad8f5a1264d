#pragma once
#include <string>
#include <string_view>

#include "db/uBaseDB.h"

// Services: service names, verdict letter, file name, description, tab-separated.
class TServiceDB : public TBaseDB {
public:
  void LoadFromFile(const std::string& fileName) override;
  std::unique_ptr<TBaseDB> NewEmpty() const override { return std::make_unique<TServiceDB>(); }
  // The first record whose key begins with the file name and whose service
  // names contain the service name; nil when none (or either text is empty).
  PVirusItem FindService(std::string_view fileName, std::string_view serviceName) const;
};

// A record for a line of four or more fields; fewer give the line number as a
// message; an empty line gives nothing.
bool ParseServiceLine(int lineNumber, std::string_view line, TRecordDraft& record, std::string& message);

extern TServiceDB ServiceDB;  // "dbase.nb4"
