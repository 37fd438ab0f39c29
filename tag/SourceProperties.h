// The property tables of the source types: databases (DATABASE), tables
// (TABLES), columns (COLUMN), primary and foreign keys (ZELPKEY, ZELFKEY) and
// key maps (ZELKYMAP). A table holds the properties beyond the key and the
// descriptions, in the order the export writes them; keys and key maps have
// no description but SHRTDESC, so their NAME and SHRTDESC are rows too.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "tag/PropertyTable.h"

class DIRBase;
class Attribute;
class DataResource;
class InformationResource;
class KeyMap;

namespace tagprop {

// A property table with a keyword index: a set handler runs for every
// parameter of every table and column a file holds.
template <class T>
class Table : public std::vector<Property<T>> {
 public:
  Table(std::initializer_list<Property<T>> rows) : std::vector<Property<T>>(rows) {
    for (const Property<T>& row : *this) index_.emplace(row.keyword, &row);
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // The row of `keyword`, or null.
  const Property<T>* find(std::wstring_view keyword) const {
    auto it = index_.find(keyword);
    return it == index_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<std::wstring_view, const Property<T>*> index_;
};

// Rows whose line the exporter writes itself (Out::Hand) or whose value
// the builder reads itself (In::Hand), and a row an exporter writes its
// key lines before: named here once for the table, the exporter and the
// builder.
inline constexpr wchar_t kOdbcConnect[] = L"ODBCSTR";        // a password part is left out
inline constexpr wchar_t kSapLogon[] = L"SAPLOGON";          // a long text, a password
inline constexpr wchar_t kCreateStatement[] = L"ZELCRERU";   // a long text, written under a switch
inline constexpr wchar_t kSapParmLength[] = L"SAPPARML";     // the side file's length
inline constexpr wchar_t kSapParm[] = L"SAPPARM";            // the side file's number
inline constexpr wchar_t kNativeDataType[] = L"NATIVEDT";    // a column's key lines come before it

const Table<InformationResource>& databaseProperties();
const Table<DataResource>& tableProperties();
const Table<Attribute>& columnProperties();
// Primary and foreign keys alike.
const Table<DIRBase>& keyProperties();
const Table<KeyMap>& keyMapProperties();

}  // namespace tagprop
