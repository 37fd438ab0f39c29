// The configuration of the control database: the rows of
// "<prefix>.configuration", read once after connecting, and the start-up
// values (data-source name, table prefix, user id, password) set in memory.
// Values are asked for by component and name; the table is never written.
#pragma once

#include <vector>

#include "runtime/KXRC.h"

struct ConfigEntry {
  int32_t component = 0;
  KXSTRING name;
  int32_t isText = 0;
  KXSTRING textValue;
  int32_t intValue = 0;
  KXSTRING shortName;
};

class KXConfiguration {
 public:
  // Component numbers; any other component text is 0 ("NONE").
  enum : int32_t {
    CompNone = 0,
    CompDDD = 1,
    CompRTK = 2,
    CompAgent = 3,
    CompKXOdbc = 4,
    CompLog = 5,
  };

  // The singleton, created empty on first use and kept until the process ends.
  static KXConfiguration* getInstance();

  // Connects connection 0, switches it to manual commit when `manual` is
  // set, reads the configuration table under `prefix` and records the
  // start-up values. Both programs end when it fails.
  static KXRC init(const KXSTRING& dbName, const KXSTRING& prefix, const KXSTRING& userid,
                   const KXSTRING& password, KXBOOL manual);
  // Once connected: the password is wiped wherever this layer kept it
  // (the configuration's value, the connection's copy; see
  // KXOdbcConnect::forgetSecret for `companion`).
  static void forgetPassword(bool companion);

  // Reads the table unless it was read completely before.
  KXRC load(const KXSTRING& prefix);

  // The first entry with that component and exactly that name.
  KXBOOL find(int32_t component, const KXSTRING& name, ConfigEntry& out) const;

  // A text value; empty text and 9162 (missing) or 9164 (an integer) in rc.
  static KXSTRING getValueString(int32_t component, const KXSTRING& name, KXRC& rc);
  // An integer value; -1 and 9162 (missing) or 9163 (a text) in rc.
  static int32_t getValueInt(int32_t component, const KXSTRING& name, KXRC& rc);

  // Sets or adds a text value in memory (the entry moves to the end).
  KXRC setValueString(int32_t component, const KXSTRING& name, const KXSTRING& value,
                      const KXSTRING& shortName);

  void clearEntries() { entries.clear(); }

  static KXSTRING componentName(int32_t component);
  static int32_t componentId(const KXSTRING& name);

  KXSTRING getTablePrefix() const { return prefix; }

  // The level a "TRACELVL" row set for the component (0 to 5), 0 otherwise.
  int32_t traceLevel(int32_t component) const;

  // Back to the state of a new singleton (no entries, not loaded, no
  // prefix, trace levels 0), so that a test can load another database.
  void reset();

  int32_t loaded = 0;
  KXSTRING prefix;
  int32_t traceLevels[6] = {0, 0, 0, 0, 0, 0};
  std::vector<ConfigEntry> entries;

 private:
  KXConfiguration() = default;
};
