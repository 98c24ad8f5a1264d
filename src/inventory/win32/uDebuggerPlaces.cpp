#include "inventory/win32/uDebuggerPlaces.h"

#include "inventory/win32/uTolerantRead.h"
#include "util/win32/uRegistry.h"

void CollectDebuggerPlaces(TPlaceWalk& walk) {
  for (const auto& [id, valueName] :
       {std::pair{TPlaceId::Debugger, "Debugger"}, std::pair{TPlaceId::MonitorProcess, "MonitorProcess"}}) {
    walk.ForEachKey(id, [&](const TPlaceKey& key) {
      // Most programs' keys set only flags: one read each, the value absent.
      walk.ForEachSubKey(key, [&](const TPlaceKey& program, const std::string& exe) {
        if (!RegValueExists(program.Key, valueName)) return;
        TUnitInfo probe;
        const std::optional<std::string> command =
            ReadStringOrSkip(program.Key, valueName, program.Where, walk.Collector(), probe);
        if (command && command->empty()) return;
        const std::string started = command.value_or("");
        TUnitInfo& item = walk.AddItem(program, exe + " is started through " + started, valueName, started);
        item.ReadError = probe.ReadError;
      });
    });
  }
}
