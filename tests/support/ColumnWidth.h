// The width a row's insert gives a text: what limits it in the schema.
#pragma once

#include <sql.h>

#include <string>
#include <vector>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DIRColumns.h"
#include "runtime/KXTypes.h"

namespace zeltest {

// The width of the narrowest column that an insert of `object` binds the
// text `value` into; 0 where none holds it (a long text, kept apart).
template <class O>
size_t columnWidthOf(const O& object, const KXSTRING& value) {
  DIRInsert insert(L"T");
  DIRRecord values;
  (void)O::columns().bindInsert(object, insert, values);
  const std::string bytes = kx::toUtf8(value);
  size_t width = 0;
  const std::vector<DIRInsertCol>& columns = insert.getColumns();
  for (size_t i = 0; i < columns.size() && i < values.columnCount(); ++i) {
    if (columns[i].fCType != SQL_C_CHAR || values.column(i).bytes != bytes) continue;
    if (width == 0 || columns[i].cbColDef < width) width = columns[i].cbColDef;
  }
  return width;
}

}  // namespace zeltest
