// The column description of a metadata class: its table and its columns
// after the five common ones (name, SQL and C type, width, member), declared
// once. From it the framework adds the columns to an insert or update
// (DIRInsert) and to a select (DIRSelect), keeps the buffers the statement is
// bound to (DIRRecord), and copies a fetched row into the object, a NULL
// column reading as a new object has it.
//
//   const DIRColumns<Subject>& Subject::columns() {
//     static const DIRColumns<Subject> cols =
//         DIRColumns<Subject>(L"Subject")
//             .text(L"creator", 80, &Subject::creator)
//             .smallint(L"persistentFlag", &Subject::persistentFlag)
//             .timestamp(L"created", &Subject::created);
//     return cols;
//   }
//
// See docs/metadata-classes.md.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "metadata/framework/DDDPDIRO.h"

class KXOdbcCursor;

// One buffer that a statement is bound to: a parameter value or a fetched
// column, with its length or null indicator.
struct DIRSlot {
  SQLLEN ind = 0;
  int32_t l = 0;
  int16_t s = 0;
  SQL_TIMESTAMP_STRUCT ts = {};
  std::string bytes;  // multibyte text (zero-terminated) or binary data
};

// The buffers of one statement: the values of an insert or update, or the
// fetch record and parameters of a select. Slots never move once made, so
// the record must live as long as the statement that is bound to it.
class DIRRecord {
 public:
  DIRRecord() = default;
  DIRRecord(const DIRRecord&) = delete;
  DIRRecord& operator=(const DIRRecord&) = delete;

  // A new column slot (numbered in the order made): an emptied one of a
  // statement before where there is one, so its room is used again.
  DIRSlot& newColumn();
  // A new parameter slot (kept apart from the columns).
  DIRSlot& newParm();
  size_t columnCount() const { return usedColumns; }
  const DIRSlot& column(size_t i) const { return columns[i]; }
  DIRSlot& columnAt(size_t i) { return columns[i]; }
  void clear();
  void clearColumns() { usedColumns = 0; }

  // Select parameters whose values the record keeps:
  // a text as zero-terminated multibyte text, no length indicator;
  void textParm(DIRSelect& sel, KXUINT ipar, const KXSTRING& value, KXINT sqlType,
                KXUINT precision, SQLLEN bufferLength);
  // an id as CHAR(10).
  void idParm(DIRSelect& sel, KXUINT ipar, const DIRId& idParm);

 private:
  std::deque<DIRSlot> columns;
  size_t usedColumns = 0;
  std::deque<DIRSlot> parms;
};

// The open list of a class: cursor, select description and fetch buffer,
// all null while no list is open.
struct DIRListState {
  DIRListState();
  ~DIRListState();
  DIRListState(const DIRListState&) = delete;
  DIRListState& operator=(const DIRListState&) = delete;

  // A new select of `tableName` with `where` (an open list is closed
  // first); select and fetch buffer are made once and then reused.
  void open(const KXSTRING& tableName, const KXSTRING& where);
  // The cursor for the select once its columns and parameters are bound:
  // one of the connection's idle cursors that ran the same text before.
  KXOdbcCursor& lendCursor();
  // Gives the cursor back to the connection; select and buffer stay for
  // the next list.
  void close();
  bool isOpen() const { return cursor != nullptr; }

  std::unique_ptr<KXOdbcCursor> cursor;
  std::unique_ptr<DIRSelect> select;
  std::unique_ptr<DIRRecord> buffer;
};

// The table prefix of the configuration, a point and `word`.
KXSTRING dirTableName(const KXSTRING& word);

// Binds `cursor` to the control-database connection, where every statement
// of the metadata classes runs.
void onControlConnection(KXOdbcCursor& cursor);

// Input parameters of a cursor's statement: an id as CHAR(10) from its
// 10-byte buffer, and a zero-terminated multibyte text whose precision and
// buffer length are its byte length (no indicator).
KXRC dirBindId(KXOdbcCursor& cursor, SQLUSMALLINT ipar, char* idBuf);
KXRC dirBindText(KXOdbcCursor& cursor, SQLUSMALLINT ipar, std::string& bytes);

// A length-checked text setter: stores `value` when its UTF-8 form has at
// most `maxBytes` bytes, else returns `refusal` and keeps the member.
KXRC dirSetText(KXSTRING& member, const KXSTRING& value, size_t maxBytes, const KXRC& refusal);

// Whether a name fits the bytes of its column as the column will hold it:
// upper-cased where its database folds names (a letter may take more bytes
// so). Success, or `refusal` with the length of that form (3110).
KXRC dirNameFits(const KXSTRING& name, bool upperCased, size_t maxBytes, const KXRC& refusal);

namespace dir_detail {
// Copies a fetched text: as many bytes as the indicator gives, never more
// than the buffer holds before its terminating zero.
KXSTRING fetchedText(const DIRSlot& slot, size_t bufferLength);
// The same into `out`, in place: a row read after row keeps the member's
// room instead of making a text and freeing another.
void assignFetchedText(KXSTRING& out, const char* buf, size_t bufferLength, SQLLEN ind);
}  // namespace dir_detail

template <class T>
class DIRColumns {
 public:
  using TextGet = std::function<KXSTRING(const T&)>;
  using TextSet = std::function<void(T&, const KXSTRING&)>;
  // A binary value in the form stored (a password enciphered, say).
  using BytesGet = std::function<KXRC(const T&, std::string&)>;
  using BytesSet = std::function<KXRC(T&, const std::string&)>;

  explicit DIRColumns(const KXSTRING& tableWord) : word(tableWord) {}

  // The table: the configured prefix, a point and the class's table word.
  KXSTRING tableName() const { return dirTableName(word); }
  const KXSTRING& tableWord() const { return word; }

  // A text column of `width` bytes: CHAR, bound with its byte length as
  // indicator, fetched into width + 1 bytes.
  DIRColumns& text(const KXSTRING& colName, KXUINT width, KXSTRING T::*m) {
    textOf(colName, width, [m](const T& o) { return o.*m; },
           [m](T& o, const KXSTRING& v) { o.*m = v; });
    cols.back().textMember = m;
    cols.back().reset = [m](T& o, const T& fresh) { o.*m = fresh.*m; };
    return *this;
  }
  // The same with the width read from the object (name limits).
  DIRColumns& text(const KXSTRING& colName, KXINT T::*widthMember, KXSTRING T::*m) {
    text(colName, KXUINT{0}, m);
    cols.back().widthMember = widthMember;
    return *this;
  }
  // A text column whose text is computed from the object and turned back
  // into it (enumerations stored as their text).
  DIRColumns& textOf(const KXSTRING& colName, KXUINT width, TextGet get, TextSet set) {
    Column c = make(colName, Text, SQL_C_CHAR, SQL_CHAR, width);
    c.put = [get](const T& o, DIRSlot& s) {
      // In place: a bound buffer stays where it is while the text fits.
      s.bytes.clear();
      kx::appendUtf8(s.bytes, get(o));
      s.ind = static_cast<SQLLEN>(s.bytes.size());
      return KXRC();
    };
    c.take = [set](T& o, const DIRSlot& s, size_t bufLen, KXINT) {
      set(o, dir_detail::fetchedText(s, bufLen));
      return KXRC();
    };
    c.clear = [set](T& o) {
      set(o, KXSTRING());
      return KXRC();
    };
    cols.push_back(std::move(c));
    return *this;
  }
  // A 32-bit integer column (INTEGER, C long); any integral or enum member.
  template <class M>
  DIRColumns& integer(const KXSTRING& colName, M T::*m) {
    return number(colName, m, SQL_C_LONG, SQL_INTEGER);
  }
  // A 16-bit integer column (SMALLINT, C short).
  template <class M>
  DIRColumns& smallint(const KXSTRING& colName, M T::*m) {
    return number(colName, m, SQL_C_SHORT, SQL_SMALLINT);
  }
  DIRColumns& timestamp(const KXSTRING& colName, Timestamp T::*m) {
    Column c = make(colName, Time, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0);
    c.put = [m](const T& o, DIRSlot& s) {
      (o.*m).toTimestampStruct(s.ts);
      return KXRC();
    };
    c.take = [m](T& o, const DIRSlot& s, size_t, KXINT) {
      (o.*m).fromTimestampStruct(s.ts);
      return KXRC();
    };
    c.takePlain = [m](T& o, const DIRSlot& s, KXINT) { (o.*m).fromTimestampStruct(s.ts); };
    c.clear = [m](T& o) {
      o.*m = Timestamp();
      return KXRC();
    };
    cols.push_back(std::move(c));
    return *this;
  }
  // A binary column of at most `width` bytes, bound with its length.
  DIRColumns& binaryOf(const KXSTRING& colName, KXUINT width, KXINT sqlType, BytesGet get,
                       BytesSet set) {
    Column c = make(colName, Binary, SQL_C_BINARY, sqlType, width);
    c.put = [get](const T& o, DIRSlot& s) {
      KXRC rc = get(o, s.bytes);
      s.ind = static_cast<SQLLEN>(s.bytes.size());
      return rc;
    };
    c.take = [set](T& o, const DIRSlot& s, size_t bufLen, KXINT) {
      size_t n = s.ind < 0 ? 0 : static_cast<size_t>(s.ind);
      if (n > bufLen) n = bufLen;
      return set(o, s.bytes.substr(0, n));
    };
    c.clear = [set](T& o) { return set(o, std::string()); };
    cols.push_back(std::move(c));
    return *this;
  }

  // A binary column whose bytes a member holds as stored (an enciphered
  // password the class deciphers once the whole row is read).
  DIRColumns& bytes(const KXSTRING& colName, KXUINT width, KXINT sqlType, std::string T::*m) {
    return binaryOf(
        colName, width, sqlType,
        [m](const T& o, std::string& b) {
          b = o.*m;
          return KXRC();
        },
        [m](T& o, const std::string& b) {
          o.*m = b;
          return KXRC();
        });
  }
  // A text column that is always written empty and never read into the
  // object (the plain companion of an enciphered column).
  DIRColumns& emptyText(const KXSTRING& colName, KXUINT width) {
    return textOf(colName, width, [](const T&) { return KXSTRING(); }, [](T&, const KXSTRING&) {});
  }

  // Modifiers of the column declared last.
  // The name under which the select binds it, where that differs.
  DIRColumns& selectAs(const KXSTRING& selectName) {
    cols.back().selectName = selectName;
    return *this;
  }
  // The C type with which the select reads it (SQL_C_SHORT or SQL_C_LONG).
  DIRColumns& readAs(KXINT cType) {
    cols.back().selectCType = cType;
    return *this;
  }
  // The fetch buffer length, where it is not width + 1 (text) or width.
  DIRColumns& selectBuffer(KXUINT length) {
    cols.back().selectLength = length;
    return *this;
  }
  // A NULL sets a number member to `value` instead of the new object's.
  DIRColumns& nullSets(long value) {
    cols.back().hasNullValue = true;
    cols.back().nullValue = value;
    return *this;
  }
  // The order of the select's columns where it differs from the insert's:
  // the columns by name (as declared); columns left out are not selected.
  DIRColumns& selectOrder(std::initializer_list<KXSTRING> names) {
    order.clear();
    for (const KXSTRING& n : names) {
      for (size_t i = 0; i < cols.size(); ++i) {
        if (cols[i].name == n) {
          order.push_back(i);
          break;
        }
      }
    }
    ordered = true;
    return *this;
  }

  size_t size() const { return cols.size(); }

  // Adds every column to an insert or update; the values are taken now and
  // kept in `values`. Fails only when a computed binary value fails.
  KXRC bindInsert(const T& obj, DIRInsert& ins, DIRRecord& values) const {
    for (const Column& c : cols) {
      DIRSlot& s = values.newColumn();
      KXRC rc = c.put(obj, s);
      if (!rc.ok()) return rc;
      KXUINT width = widthOf(c, obj);
      switch (c.kind) {
        case Text:
        case Binary:
          // Room for the widest value: a buffer refilled for the next row
          // (refillInsert) stays where it was bound.
          s.bytes.reserve(static_cast<size_t>(width) + 1);
          ins.add(c.name, SQL_PARAM_INPUT, c.cType, c.sqlType, width, 0, s.bytes.data(),
                  static_cast<SQLLEN>(width), &s.ind);
          break;
        case Long:
          ins.add(c.name, SQL_PARAM_INPUT, c.cType, c.sqlType, 0, 0,
                  c.cType == SQL_C_SHORT ? static_cast<void*>(&s.s) : static_cast<void*>(&s.l), 0,
                  nullptr);
          break;
        case Time:
          ins.add(c.name, SQL_PARAM_INPUT, c.cType, c.sqlType, 0, 0, &s.ts, 0, nullptr);
          break;
      }
    }
    return KXRC();
  }

  // The values of another object into an insert made by bindInsert: the
  // same slots, so that a kept statement bound to them needs no new binding
  // unless a buffer had to grow.
  KXRC refillInsert(const T& obj, DIRInsert& ins, DIRRecord& values) const {
    for (size_t i = 0; i < cols.size(); ++i) {
      const Column& c = cols[i];
      DIRSlot& s = values.columnAt(i);
      KXRC rc = c.put(obj, s);
      if (!rc.ok()) return rc;
      if (c.kind == Text || c.kind == Binary) {
        const KXUINT width = widthOf(c, obj);
        ins.setWidth(i, width, static_cast<SQLLEN>(width), s.bytes.data());
      }
    }
    return KXRC();
  }

  // Adds the result columns (numbered from 6) to a select, bound into
  // `buffer` (whose earlier columns are dropped; its parameters stay).
  void bindSelect(const T& obj, DIRSelect& sel, DIRRecord& buffer) const {
    buffer.clearColumns();
    sel.reserveColumns(ordered ? order.size() : cols.size());
    forSelected([&](const Column& c) {
      DIRSlot& s = buffer.newColumn();
      const KXSTRING& n = c.selectName.empty() ? c.name : c.selectName;
      KXINT cType = c.selectCType;
      switch (c.kind) {
        case Text:
        case Binary: {
          SQLLEN len = static_cast<SQLLEN>(bufferLength(c, obj));
          s.bytes.assign(static_cast<size_t>(len), '\0');
          sel.addCol(n, cType, s.bytes.data(), len, &s.ind);
          break;
        }
        case Long:
          sel.addCol(n, cType,
                     cType == SQL_C_SHORT ? static_cast<void*>(&s.s) : static_cast<void*>(&s.l), 0,
                     &s.ind);
          break;
        case Time:
          sel.addCol(n, cType, &s.ts, 0, &s.ind);
          break;
      }
    });
  }

  // Copies a fetched row from `buffer` (bound by bindSelect) into the object.
  // Every selected member comes from the row: a NULL column sets a number or
  // text member as a new object of the class has it (a number its nullSets
  // value where one is given); a computed text reads an empty text (its
  // setter knows what that is), a binary value no bytes, a time the current
  // time. So nothing of a row read before stays, and a row another program
  // wrote with only the columns it needs is written back whole. The result
  // is the first failure of a computed binary value, else success.
  KXRC copy(const DIRRecord& buffer, T& obj) const {
    KXRC result;
    size_t i = 0;
    forSelected([&](const Column& c) {
      if (i >= buffer.columnCount()) return;
      const DIRSlot& s = buffer.column(i++);
      if (s.ind == SQL_NULL_DATA) {
        KXRC rc;
        if (c.reset && !c.hasNullValue && fresh() != nullptr) {
          c.reset(obj, *fresh());
        } else if (c.kind == Long) {
          DIRSlot v;
          v.l = static_cast<int32_t>(c.nullValue);
          v.s = static_cast<int16_t>(c.nullValue);
          rc = c.take(obj, v, 0, c.selectCType);
        } else {
          rc = c.clear(obj);
        }
        if (!rc.ok() && result.ok()) result = rc;
        return;
      }
      // The columns that cannot fail, without a result record each.
      if (c.textMember != nullptr) {
        dir_detail::assignFetchedText(obj.*(c.textMember), s.bytes.data(), s.bytes.size(), s.ind);
        return;
      }
      if (c.takePlain) {
        c.takePlain(obj, s, c.selectCType);
        return;
      }
      KXRC rc = c.take(obj, s, s.bytes.size(), c.selectCType);
      if (!rc.ok() && result.ok()) result = rc;
    });
    return result;
  }

 private:
  enum Kind { Text, Long, Time, Binary };
  struct Column {
    KXSTRING name;
    KXSTRING selectName;
    Kind kind = Text;
    KXINT cType = SQL_C_CHAR;
    KXINT sqlType = SQL_CHAR;
    KXINT selectCType = SQL_C_CHAR;
    KXUINT width = 0;
    KXINT T::*widthMember = nullptr;
    // A text column read straight into this member (what take does, in place).
    KXSTRING T::*textMember = nullptr;
    KXUINT selectLength = 0;
    bool hasNullValue = false;
    long nullValue = 0;
    std::function<KXRC(const T&, DIRSlot&)> put;
    std::function<KXRC(T&, const DIRSlot&, size_t, KXINT)> take;
    std::function<KXRC(T&)> clear;  // a NULL in the row (not for numbers)
    // What take does, for a number or a time (which never fail).
    std::function<void(T&, const DIRSlot&, KXINT)> takePlain;
    // A NULL: the member as `fresh`, a new object, has it.
    std::function<void(T&, const T& fresh)> reset;
  };

  // A new object of the class: what a NULL column reads as (none where the
  // class makes none of itself). Made once and never freed, so no read
  // meets it torn down at the end of the run.
  static const T* fresh() {
    if constexpr (std::is_default_constructible<T>::value) {
      static const T* const made = new T();
      return made;
    } else {
      return nullptr;
    }
  }

  static Column make(const KXSTRING& colName, Kind kind, KXINT cType, KXINT sqlType,
                     KXUINT width) {
    Column c;
    c.name = colName;
    c.kind = kind;
    c.cType = cType;
    c.sqlType = sqlType;
    c.selectCType = cType;
    c.width = width;
    return c;
  }

  template <class M>
  DIRColumns& number(const KXSTRING& colName, M T::*m, KXINT cType, KXINT sqlType) {
    static_assert(std::is_integral<M>::value || std::is_enum<M>::value,
                  "a number column needs an integral or enum member");
    Column c = make(colName, Long, cType, sqlType, 0);
    c.put = [m](const T& o, DIRSlot& s) {
      s.l = static_cast<int32_t>(o.*m);
      s.s = static_cast<int16_t>(o.*m);
      return KXRC();
    };
    c.take = [m](T& o, const DIRSlot& s, size_t, KXINT readType) {
      long v = readType == SQL_C_SHORT ? static_cast<long>(s.s) : static_cast<long>(s.l);
      o.*m = static_cast<M>(v);
      return KXRC();
    };
    c.takePlain = [m](T& o, const DIRSlot& s, KXINT readType) {
      long v = readType == SQL_C_SHORT ? static_cast<long>(s.s) : static_cast<long>(s.l);
      o.*m = static_cast<M>(v);
    };
    c.reset = [m](T& o, const T& fresh) { o.*m = fresh.*m; };
    cols.push_back(std::move(c));
    return *this;
  }

  KXUINT widthOf(const Column& c, const T& obj) const {
    if (c.widthMember != nullptr) return static_cast<KXUINT>(obj.*(c.widthMember));
    return c.width;
  }
  KXUINT bufferLength(const Column& c, const T& obj) const {
    if (c.selectLength != 0) return c.selectLength;
    return widthOf(c, obj) + (c.kind == Text ? 1 : 0);
  }

  template <class F>
  void forSelected(F f) const {
    if (!ordered) {
      for (const Column& c : cols) f(c);
    } else {
      for (size_t i : order) f(cols[i]);
    }
  }

  KXSTRING word;
  std::vector<Column> cols;
  std::vector<size_t> order;
  bool ordered = false;
};
