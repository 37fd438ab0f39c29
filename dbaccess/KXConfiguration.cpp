/*
 * Connects to the database and keeps its configuration table in memory as a list of entries, found
 * by component and name. One shared instance holds the entries, the trace levels and the prefix.
 * init connects first, then has load read the table once, and afterwards stores its own arguments
 * as entries, so they replace loaded text values of the same name. The getters search that list
 * without going back to the database and report a missing name or a wrong type through the
 * caller's KXRC.
 */
#include "dbaccess/KXConfiguration.h"

#include "runtime/KXSecrets.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "dbaccess/KXOdbc.h"
#include "dbaccess/KXOdbcDialect.h"
#include "runtime/KXTrace.h"
#include "runtime/Timestamp.h"

namespace {

// "comnt: ts=<time>: tid=<thread>/<process>: <text>"; two of the lines
// write "ts =".
void configLine(bool spaced, const KXSTRING& text) {
  // The clock is shared, so it is set right before it is read for this line.
  Timestamp& clock = Timestamp::sharedClock();
  clock.setNow();
  std::printf("comnt: ts%s%s: tid=%ld/%ld: %s\n", spaced ? " =" : "=",
              kx::toUtf8(clock.asString()).c_str(), static_cast<long>(::syscall(SYS_gettid)),
              static_cast<long>(::getpid()), kx::toUtf8(text).c_str());
  std::fflush(stdout);
}

void configValue(const KXSTRING& label, const KXSTRING& value) {
  configLine(false, label + L"\t Value : " + value);
}

// The bytes of `n` that form whole characters: a value cut to its buffer
// may end inside a multibyte character, which is dropped.
size_t wholeCharacters(const char* buffer, size_t n) {
  // Steps back over UTF-8 continuation bytes (10xxxxxx) until lead - 1 is the index of the byte
  // that starts the last character.
  size_t lead = n;
  while (lead > 0 && n - lead < 4 && (static_cast<unsigned char>(buffer[lead - 1]) & 0xC0) == 0x80)
    --lead;
  // Nothing but continuation bytes: there is no start byte to judge by, so the length stays as it
  // is.
  if (lead == 0) return n;
  const unsigned char b = static_cast<unsigned char>(buffer[lead - 1]);
  const size_t width = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  // Drops the last character when its start byte promises more bytes than are left. For 'a', 'b',
  // E2, 82, n is 4 and lead is 3; the width 3 exceeds the 2 bytes present, so 2 is returned and
  // "ab" remains.
  return width > n - lead + 1 ? lead - 1 : n;
}

// Turns a fetched column into text; null becomes the empty string, so callers can't tell the two
// apart.
KXSTRING columnText(const char* buffer, size_t size, SQLLEN indicator) {
  if (indicator == SQL_NULL_DATA) return KXSTRING();
  size_t n = strnlen(buffer, size);
  // The indicator carries the value's full length in bytes. If it is larger than what arrived, or
  // unknown, the value was cut: 250 bytes fetched into a 200-byte buffer leave 199 and a
  // terminator, and the end may split a character.
  if (indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(n)) n = wholeCharacters(buffer, n);
  return kx::fromUtf8(buffer, n);
}

// Names that setValueString refuses to set to a blank value. The comparison is case-sensitive, and
// rows read by load are not checked against it.
bool isProtected(const KXSTRING& name) {
  static const wchar_t* const names[] = {L"AGENTMODULE",
                                         L"CONTROLDATABASEID",
                                         L"DAEMONSERVICENAME",
                                         L"DBVERSION",
                                         L"KERNELSERVICENAME",
                                         L"LOGSERVICENAME",
                                         L"dbName",
                                         L"prefix"};
  for (const wchar_t* n : names)
    if (name == n) return true;
  return false;
}

// An empty string counts as blank too, since the search then finds nothing; a tab does not.
bool blank(const KXSTRING& value) { return value.find_first_not_of(L' ') == KXSTRING::npos; }

}  // namespace

// Created on the first call and kept for the rest of the run, so the pointer stays valid for
// callers that hold it.
KXConfiguration* KXConfiguration::getInstance() {
  static KXConfiguration* instance = new KXConfiguration();
  return instance;
}

// Clearing loaded makes the next load read the table again. The database connection is left as it
// is.
void KXConfiguration::reset() {
  entries.clear();
  loaded = 0;
  prefix.clear();
  for (int32_t& level : traceLevels) level = 0;
}

// A component outside 0 to 5 reads as level 0, which keeps the index within the array.
int32_t KXConfiguration::traceLevel(int32_t component) const {
  return component >= 0 && component <= 5 ? traceLevels[component] : 0;
}

KXSTRING KXConfiguration::componentName(int32_t component) {
  switch (component) {
    case CompDDD:
      return L"DDD";
    case CompRTK:
      return L"RTK";
    case CompAgent:
      return L"Agent";
    case CompKXOdbc:
      return L"KXOdbc";
    case CompLog:
      return L"Log";
    default:
      return L"NONE";
  }
}

// The reverse of componentName, found by trying each id in turn. A new component therefore needs a
// case there and an id between CompDDD and CompLog; an unknown name gives CompNone.
int32_t KXConfiguration::componentId(const KXSTRING& name) {
  for (int32_t c = CompDDD; c <= CompLog; ++c)
    if (name == componentName(c)) return c;
  return CompNone;
}

KXRC KXConfiguration::init(const KXSTRING& dbName, const KXSTRING& prefix, const KXSTRING& userid,
                           const KXSTRING& password, KXBOOL manual) {
  kx::TraceScope trace(
      L"KXConfiguration::init(const KXSTRING&, const KXSTRING&, const KXSTRING&, "
      L"const KXSTRING&, const KXBOOL)");
  KXConfiguration* self = getInstance();
  if (self->traceLevel(CompDDD) > 0) {
    std::printf("Calling SQLConnect\n");
    std::fflush(stdout);
  }
  // The prefix is pasted into every statement: refuse anything but a plain
  // identifier before it reaches one.
  if (!KXOdbcDialect::isPlainIdentifier(prefix))
    return kx::badPrefix(prefix, L"KXConfiguration::init").addContext(L"KXConfiguration::init");

  KXOdbcConnect* connection = KXOdbc::getConnection(0);
  KXRC rc = connection->connect(dbName, userid, password);
  if (rc.ok()) rc = connection->usePrefix(prefix);
  if (!rc.ok()) {
    if (self->traceLevel(CompDDD) > 0 && kx::traceLevel() > 2)
      configLine(true, L"No config connect for CDB '" + dbName + L"', UID '" + userid +
                           L"', PrefixParm '" + prefix + L"'");
    return rc.addContext(L"KXConfiguration::init");
  }
  if (manual) {
    rc = connection->connectOptionManual();
    if (!rc.ok()) return rc.addContext(L"KXConfiguration::init");
  }
  // Entries loaded from another database must go before load runs, because load returns at once
  // while loaded is 1. With an unchanged dbName they are kept and the table is not read again.
  if (self->loaded == 1) {
    ConfigEntry previous;
    if (self->find(CompDDD, L"dbName", previous) && previous.textValue != dbName) {
      self->clearEntries();
      self->loaded = 0;
    }
  }
  rc = self->load(prefix);
  if (rc.ok()) rc = self->setValueString(CompDDD, L"dbName", dbName, KXSTRING());
  if (rc.ok()) {
    // prefix is a protected name, so a blank one fails here and the member keeps its former value.
    rc = self->setValueString(CompDDD, L"prefix", prefix, KXSTRING());
    if (rc.ok()) self->prefix = prefix;
  }
  if (rc.ok()) rc = self->setValueString(CompDDD, L"userid", userid, KXSTRING());
  if (rc.ok()) rc = self->setValueString(CompDDD, L"password", password, KXSTRING());
  if (!rc.ok()) return rc.addContext(L"KXConfiguration::init");
  return KXRC();
}

void KXConfiguration::forgetPassword(bool companion) {
  KXOdbc::getConnection(0)->forgetSecret(companion);
  auto& entries = getInstance()->entries;
  for (auto at = entries.begin(); at != entries.end(); ++at) {
    if (at->component != CompDDD || at->name != L"password") continue;
    // The text is wiped while the entry still exists, since erasing alone would not overwrite it.
    // The erase invalidates the iterator, so the loop has to end right after it.
    kx::wipeText(at->textValue);
    entries.erase(at);
    break;
  }
}

KXRC KXConfiguration::load(const KXSTRING& tablePrefix) {
  kx::TraceScope trace(L"KXConfiguration::load(const KXSTRING&)");
  if (loaded == 1) return KXRC();
  if (!KXOdbcDialect::isPlainIdentifier(tablePrefix))
    return kx::badPrefix(tablePrefix, L"KXConfiguration::load")
        .addContext(L"KXConfiguration::load");

  const KXSTRING sql = L"SELECT component, name, type, value_int, value_char, short_name FROM " +
                       tablePrefix + L".configuration";
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  KXRC rc = cursor.prepare(sql);
  if (!rc.ok()) {
    if (traceLevel(CompDDD) >= 1 && kx::traceLevel() >= 4) {
      configLine(true, L"vcconfig::ctor No prepare for connect to configuration.");
      configValue(L"vcconfig::ctor SQL Stmt ", sql);
    }
    return rc.addContext(L"KXConfiguration::load");
  }

  // Each character buffer has one byte for the terminator, so component holds 10 bytes of text and
  // type a single one. The buffers are bound once and refilled by each fetch, which is why a row
  // is copied into an entry before the next one.
  char component[11];
  char name[21];
  char type[2];
  int32_t valueInt = 0;
  char valueChar[200];
  char shortName[20];
  SQLLEN componentInd = 0, nameInd = 0, typeInd = 0, intInd = 0, charInd = 0, shortInd = 0;
  rc = cursor.bindCol(1, SQL_C_CHAR, component, sizeof component, &componentInd);
  rc = cursor.bindCol(2, SQL_C_CHAR, name, sizeof name, &nameInd);
  rc = cursor.bindCol(3, SQL_C_CHAR, type, sizeof type, &typeInd);
  rc = cursor.bindCol(4, SQL_C_LONG, &valueInt, 0, &intInd);
  rc = cursor.bindCol(5, SQL_C_CHAR, valueChar, sizeof valueChar, &charInd);
  rc = cursor.bindCol(6, SQL_C_CHAR, shortName, sizeof shortName, &shortInd);

  // A row fetched with a warning (a value cut to its buffer) is kept and
  // the loop goes on; only the end of the data or an error ends it.
  while (cursor.fetch(rc) != 0) {
    ConfigEntry entry;
    entry.component = componentId(columnText(component, sizeof component, componentInd));
    entry.name = columnText(name, sizeof name, nameInd);
    const KXSTRING typeText = columnText(type, sizeof type, typeInd);
    // A type starting with 'C' marks a text entry; anything else, null included, makes it a
    // number. The getters choose by this flag, though both values are stored.
    entry.isText = !typeText.empty() && typeText[0] == L'C' ? 1 : 0;
    // For a null the buffer holds no number of this row, so the indicator decides.
    entry.intValue = intInd == SQL_NULL_DATA ? 0 : valueInt;
    entry.textValue = columnText(valueChar, sizeof valueChar, charInd);
    entry.shortName = columnText(shortName, sizeof shortName, shortInd);
    entries.push_back(entry);
    if (entry.name == L"TRACELVL" && !entry.isText) {
      traceLevels[entry.component] = entry.intValue;
      if (kx::traceLevel() > 2)
        configValue(L"vcconfig::ctor Set Tracelvl for " + componentName(entry.component) + L" = ",
                    kx::toWString(entry.intValue));
    }
  }
  if (!rc.ok()) {
    if (traceLevel(CompDDD) >= 1 && kx::traceLevel() >= 3)
      configValue(L"vcconfig::ctor, load rc = ", kx::toWString(rc.code));
    return rc.addContext(L"KXConfiguration::load");
  }
  // Set after the rows ended without an error, so a failed load is attempted again by the next
  // call.
  loaded = 1;
  return KXRC();
}

// The first match in list order wins. It is handed out as a copy, and `out` is untouched when
// nothing matches.
KXBOOL KXConfiguration::find(int32_t component, const KXSTRING& name, ConfigEntry& out) const {
  for (const ConfigEntry& e : entries) {
    if (e.component == component && e.name == name) {
      out = e;
      return 1;
    }
  }
  return 0;
}

// rc is written on failure only, so pass a fresh one: 9162 means there is no such entry, 9164 that
// it exists but holds a number.
KXSTRING KXConfiguration::getValueString(int32_t component, const KXSTRING& name, KXRC& rc) {
  ConfigEntry entry;
  const bool found = getInstance()->find(component, name, entry);
  if (found && entry.isText) return entry.textValue;
  rc.code = found ? 9164 : 9162;
  rc.nativeKind = KXRC::KindMetadata;
  rc.method = L"KXConfiguration::getValueString";
  rc.setTokens(name);
  return KXSTRING();
}

int32_t KXConfiguration::getValueInt(int32_t component, const KXSTRING& name, KXRC& rc) {
  ConfigEntry entry;
  const bool found = getInstance()->find(component, name, entry);
  if (found && !entry.isText) return entry.intValue;
  rc.code = found ? 9163 : 9162;
  rc.nativeKind = KXRC::KindMetadata;
  rc.method = L"KXConfiguration::getValueInt";
  rc.setTokens(name);
  // A stored value may be -1 as well, so callers have to look at rc to recognise a failure.
  return -1;
}

// Replaces the text of an existing entry or adds a new one. An existing entry keeps its own short
// name and the argument is ignored; an entry holding a number is refused with 9164 and stays
// unchanged.
KXRC KXConfiguration::setValueString(int32_t component, const KXSTRING& name, const KXSTRING& value,
                                     const KXSTRING& shortName) {
  if (isProtected(name) && blank(value)) {
    KXRC rc(9164, 0, KXRC::KindNone);
    rc.method = L"KXConfiguration::setValueString";
    rc.setContext(L"value==blank");
    rc.setTokens(name);
    return rc;
  }
  ConfigEntry entry;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->component != component || it->name != name) continue;
    if (!it->isText) {
      KXRC rc(9164, 0, KXRC::KindMetadata);
      rc.method = L"KXConfiguration::setValueString";
      rc.setTokens(name);
      return rc;
    }
    // Copied before the erase, which destroys the element. The updated entry goes to the end, so
    // the order of the list changes, and returning at once avoids using the invalidated iterator.
    entry = *it;
    entry.textValue = value;
    entries.erase(it);
    entries.push_back(entry);
    return KXRC();
  }
  entry.component = component;
  entry.name = name;
  entry.isText = 1;
  entry.textValue = value;
  entry.intValue = 0;
  entry.shortName = shortName;
  entries.push_back(entry);
  return KXRC();
}
