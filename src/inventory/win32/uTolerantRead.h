#pragma once
// Registry reads for the collectors that let one odd value be skipped instead
// of ending the whole walk: a program that can write one value of a strange
// type under a Run key must not be able to hide everything else.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "inventory/uCollector.h"

// "HKEY_LOCAL_MACHINE\Software\..." for a root and a key path as stored (a
// leading backslash is dropped): how a skipped place is named to the user.
std::string RegPlaceName(TRegRoot root, const std::string& path);

// Notes that something at place could not be read: in the collector's list of
// skipped places, and on the item, whose ReadError then says what and where.
void NoteUnreadable(TCollector& collector, TUnitInfo& item, const std::string& place, const std::string& message);

// ReadRegString and ReadRegInteger, except that the registry's error (a value
// of another type, data that cannot be got) is noted as above and the read
// gives nothing. The caller goes on with the item's other values.
std::optional<std::string> ReadStringOrSkip(HKEY key, const std::string& name, const std::string& place,
                                            TCollector& collector, TUnitInfo& item);
std::optional<std::uint32_t> ReadIntegerOrSkip(HKEY key, const std::string& name, const std::string& place,
                                               TCollector& collector, TUnitInfo& item);
