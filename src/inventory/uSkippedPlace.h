#pragma once
// A place of the inspected system that a scan could not read: a registry value
// or key of an unexpected kind, a collector that failed, a database file that
// did not load. The scan goes on without it; the user is told of each.
#include <string>
#include <vector>

struct TSkippedPlace {
  // Where: a registry key as "HKEY_LOCAL_MACHINE\Software\...", a scan section,
  // or a database file's name.
  std::string Place;
  // What was wrong, e.g. "Invalid data type for 'Blind'" naming the value.
  std::string Message;
  // A signature database that did not load (every verdict of its section is
  // then missing), rather than a place of the inspected system.
  bool IsDatabase = false;
};

using TSkippedPlaces = std::vector<TSkippedPlace>;

// "Place: Message", as the console and the scan log write one.
inline std::string SkippedPlaceText(const TSkippedPlace& place) {
  return place.Message.empty() ? place.Place : place.Place + ": " + place.Message;
}
