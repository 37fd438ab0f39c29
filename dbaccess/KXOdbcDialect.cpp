/*
 * Rewrites SQL text for the connected engine and reads its diagnostics. lex cuts a statement into
 * tokens; adapt edits or drops some of them and joins the rest, while reportsNoRows and
 * writtenTable only inspect them. The engine and the table prefix are set by the constructor and
 * changed by no method here, so calls need no particular order. The static methods look at neither
 * and give the same answer for every engine.
 */
#include "dbaccess/KXOdbcDialect.h"

#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

enum class Tok { Space, Word, Literal, Quoted, Marker, Punct };

// The text is kept exactly as written, with the quotes of literals and quoted names, so a user of
// the bare name must strip them.
struct Token {
  Tok kind;
  std::string text;
};

bool wordChar(char c) {
  // The character functions are undefined for negative values, hence the cast. Bytes from 0x80 up
  // count as word characters, so a UTF-8 name stays in one token.
  const unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

// Splits a statement into blanks, words, string literals, quoted names,
// parameter markers and single punctuation characters. Only words and
// markers are ever rewritten, so nothing inside a literal changes.
std::vector<Token> lex(const std::string& sql) {
  std::vector<Token> out;
  size_t i = 0;
  const size_t n = sql.size();
  while (i < n) {
    const char c = sql[i];
    // A token holds at least one character, so the loop always advances. Joined in order, the
    // tokens give back the statement unchanged, which adapt relies on.
    size_t j = i + 1;
    Tok kind;
    if (std::isspace(static_cast<unsigned char>(c))) {
      while (j < n && std::isspace(static_cast<unsigned char>(sql[j]))) ++j;
      kind = Tok::Space;
    } else if (c == '\'' || c == '"') {
      // A doubled quote inside stays part of the literal.
      while (j < n) {
        // 'it''s' is one token: the pair in the middle is stepped over and the last quote ends it.
        // Without a closing quote the token runs to the end of the text.
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      kind = c == '\'' ? Tok::Literal : Tok::Quoted;
    } else if (wordChar(c)) {
      while (j < n && wordChar(sql[j])) ++j;
      kind = Tok::Word;
    } else if (c == '?') {
      kind = Tok::Marker;
    } else {
      kind = Tok::Punct;
    }
    out.push_back({kind, sql.substr(i, j - i)});
    i = j;
  }
  return out;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Only the token is lowered, so w must be given in lower case. A quoted name never matches a
// keyword.
bool isWord(const Token& t, const char* w) { return t.kind == Tok::Word && lower(t.text) == w; }

// A row count written as digits.
bool isCount(const Token& t) {
  return t.kind == Tok::Word && !t.text.empty() &&
         std::all_of(t.text.begin(), t.text.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Index of the next token that is not blank, or -1.
long nextSolid(const std::vector<Token>& t, size_t from) {
  // The search includes the token at from; a start past the end gives -1, so callers may pass k +
  // 1 for the last token.
  for (size_t k = from; k < t.size(); ++k)
    if (t[k].kind != Tok::Space) return static_cast<long>(k);
  return -1;
}

// The token at before is not looked at itself, and 0 gives -1.
long previousSolid(const std::vector<Token>& t, size_t before) {
  for (size_t k = before; k-- > 0;)
    if (t[k].kind != Tok::Space) return static_cast<long>(k);
  return -1;
}

// A reserved word stands as a column name when a column list, an
// assignment, a comparison or the end of the statement follows it, or when
// it is qualified. As a keyword (HAVING count(*) > 1) an expression follows.
bool standsAsColumn(const std::vector<Token>& t, size_t k) {
  const long p = previousSolid(t, k);
  if (p >= 0 && t[static_cast<size_t>(p)].text == ".") return true;
  const long q = nextSolid(t, k + 1);
  if (q < 0) return true;
  const Token& next = t[static_cast<size_t>(q)];
  // Punctuation comes one character at a time, so "<" also stands for "<=" and "<>", and "!" for
  // "!=".
  if (next.kind == Tok::Punct)
    return next.text == "," || next.text == ")" || next.text == "=" || next.text == "<" ||
           next.text == ">" || next.text == "!" || next.text == ";";
  return isWord(next, "from") || isWord(next, "is") || isWord(next, "asc") || isWord(next, "desc");
}

}  // namespace

const std::vector<std::string>& KXOdbcDialect::reservedColumns() {
  // The same list as scripts/setup-controldb.sh, which quotes these names
  // where the schema files define the columns.
  static const std::vector<std::string> words = {"having", "isnull", "notnull", "offset"};
  return words;
}

bool KXOdbcDialect::isReservedColumn(const std::string& word) {
  const std::string w = lower(word);
  for (const std::string& r : reservedColumns())
    if (w == r) return true;
  return false;
}

KXOdbcDialect::Engine KXOdbcDialect::engineOf(const std::string& dbmsName) {
  // A part of the name in any case is enough: "PostgreSQL" contains "postgres". Any other name, an
  // empty one too, gives Generic.
  const std::string name = lower(dbmsName);
  if (name.find("sqlite") != std::string::npos) return SQLite;
  if (name.find("postgres") != std::string::npos) return PostgreSQL;
  return Generic;
}

const char* KXOdbcDialect::engineName(Engine e) {
  switch (e) {
    case SQLite:
      return "SQLite";
    case PostgreSQL:
      return "PostgreSQL";
    default:
      return "Generic";
  }
}

std::string KXOdbcDialect::adapt(const std::string& sql) const {
  if (engine_ == Generic) return sql;
  std::vector<Token> t = lex(sql);
  // Tokens are marked here and not erased, so the indexes found by looking ahead stay valid.
  std::vector<bool> drop(t.size(), false);
  for (size_t k = 0; k < t.size(); ++k) {
    Token& tok = t[k];
    if (isWord(tok, "for")) {
      const long a = nextSolid(t, k + 1);
      const long b = a < 0 ? -1 : nextSolid(t, static_cast<size_t>(a) + 1);
      if (a >= 0 && b >= 0 && isWord(t[static_cast<size_t>(a)], "fetch") &&
          isWord(t[static_cast<size_t>(b)], "only")) {
        if (engine_ == PostgreSQL) {
          t[static_cast<size_t>(a)].text = "READ";
        } else {
          // The blanks before FOR go with it.
          for (long s = previousSolid(t, k) + 1; s <= b; ++s) drop[static_cast<size_t>(s)] = true;
        }
        k = static_cast<size_t>(b);
        continue;
      }
    }
    // The standard row limit: SQLite knows only its own LIMIT.
    if (engine_ == SQLite && isWord(tok, "fetch")) {
      // Once one lookup gives -1 the later ones do too, so o >= 0 proves that a, n and r are valid
      // indexes.
      const long a = nextSolid(t, k + 1);
      const long n = a < 0 ? -1 : nextSolid(t, static_cast<size_t>(a) + 1);
      const long r = n < 0 ? -1 : nextSolid(t, static_cast<size_t>(n) + 1);
      const long o = r < 0 ? -1 : nextSolid(t, static_cast<size_t>(r) + 1);
      if (o >= 0 && isWord(t[static_cast<size_t>(a)], "first") &&
          (t[static_cast<size_t>(n)].kind == Tok::Marker || isCount(t[static_cast<size_t>(n)])) &&
          (isWord(t[static_cast<size_t>(r)], "rows") || isWord(t[static_cast<size_t>(r)], "row")) &&
          isWord(t[static_cast<size_t>(o)], "only")) {
        // All up to ONLY except the count is dropped, blanks included, so LIMIT brings its own
        // blank: "FETCH FIRST 5 ROWS ONLY" becomes "LIMIT 5".
        tok.text = "LIMIT ";
        for (long s = static_cast<long>(k) + 1; s <= o; ++s)
          if (s != n) drop[static_cast<size_t>(s)] = true;
        k = static_cast<size_t>(o);
        continue;
      }
    }
    // Text compared by its code points: PostgreSQL's collation "C" is
    // SQLite's BINARY.
    if (engine_ == SQLite && isWord(tok, "collate")) {
      const long a = nextSolid(t, k + 1);
      if (a >= 0 && t[static_cast<size_t>(a)].kind == Tok::Quoted &&
          t[static_cast<size_t>(a)].text == "\"C\"") {
        t[static_cast<size_t>(a)].text = "BINARY";
        k = static_cast<size_t>(a);
        continue;
      }
    }
    // SQLite: <prefix>.<name> is the table "<prefix>.<name>".
    if (engine_ == SQLite && !prefix_.empty() && tok.kind == Tok::Word &&
        lower(tok.text) == lower(prefix_) && k + 2 < t.size() && t[k + 1].text == "." &&
        (t[k + 2].kind == Tok::Word || t[k + 2].kind == Tok::Quoted) &&
        (k == 0 || t[k - 1].text != ".")) {
      // Quotes around the name come off first, so that one pair encloses the whole: with prefix
      // ZEL, both ZEL.T1 and ZEL."T1" become "ZEL.T1". Blanks around the point prevent the match,
      // and so does a point before the prefix.
      std::string name = t[k + 2].text;
      if (t[k + 2].kind == Tok::Quoted) name = name.substr(1, name.size() - 2);
      tok.text = '"' + tok.text + '.' + name + '"';
      drop[k + 1] = drop[k + 2] = true;
      k += 2;
      continue;
    }
    if (tok.kind == Tok::Marker && engine_ == PostgreSQL && k + 1 < t.size() &&
        (t[k + 1].kind == Tok::Word || t[k + 1].kind == Tok::Literal ||
         t[k + 1].kind == Tok::Quoted)) {
      tok.text += ' ';
      continue;
    }
    // PostgreSQL folds unquoted names to lower case but takes quoted ones literally, so the name
    // is lowered as it is quoted: OFFSET = ? becomes "offset" = ?. Names already quoted are not
    // words and stay as they are.
    if (tok.kind == Tok::Word && isReservedColumn(tok.text) && standsAsColumn(t, k))
      tok.text = '"' + lower(tok.text) + '"';
  }
  std::string out;
  out.reserve(sql.size() + 16);
  for (size_t k = 0; k < t.size(); ++k)
    if (!drop[k]) out += t[k].text;
  return out;
}

// Matching no row is the normal outcome of this statement, and reportsNoRows answers true for it.
// Its <prefix>.<table> form is one that SQLite takes only after adapt has joined the two names.
KXSTRING KXOdbcDialect::beginWriteStatement(const KXSTRING& prefix) const {
  if (!serializesWriters()) return KXSTRING();
  return L"UPDATE " + prefix + L".configuration SET name = name WHERE 1 = 0";
}

size_t KXOdbcDialect::maxParameterMarkers() const {
  // The bound counts markers, not rows: under 999, an insert with 10 markers a row holds at most
  // 99 rows.
  return engine_ == PostgreSQL ? 65535 : 999;
}

bool KXOdbcDialect::skipsStatementOption(SQLUSMALLINT option) const { return option == 1277; }

SQLSMALLINT KXOdbcDialect::parameterType(SQLSMALLINT sqlType) const {
  // The two large-object types are replaced before the engine is looked at, so this holds for
  // Generic too.
  if (sqlType == -98) return SQL_LONGVARBINARY;
  if (sqlType == -99) return SQL_LONGVARCHAR;
  if (engine_ == PostgreSQL && sqlType == SQL_CHAR) return SQL_VARCHAR;
  return sqlType;
}

bool KXOdbcDialect::reportsNoRows(const std::string& sql) {
  for (const Token& tok : lex(sql)) {
    // Leading blanks and opening parentheses are passed over; the first other token decides. An
    // empty statement gives false.
    if (tok.kind == Tok::Space || (tok.kind == Tok::Punct && tok.text == "(")) continue;
    return isWord(tok, "update") || isWord(tok, "delete");
  }
  return false;
}

std::string KXOdbcDialect::writtenTable(const std::string& sql) {
  const std::vector<Token> t = lex(sql);
  long k = nextSolid(t, 0);
  if (k < 0) return {};
  if (isWord(t[k], "insert") || isWord(t[k], "delete")) {
    const char* const next = isWord(t[k], "insert") ? "into" : "from";
    k = nextSolid(t, static_cast<size_t>(k) + 1);
    if (k < 0 || !isWord(t[k], next)) return {};
  } else if (!isWord(t[k], "update")) {
    return {};
  }
  k = nextSolid(t, static_cast<size_t>(k) + 1);
  // The name runs over words, quoted parts and points: the last part counts.
  std::string last;
  // A blank ends the name, which keeps SET out of it in "UPDATE ZEL.T1 SET". If nothing follows
  // the verb, the loop does not run and the result is empty.
  for (size_t i = k < 0 ? t.size() : static_cast<size_t>(k); i < t.size(); ++i) {
    if (t[i].kind == Tok::Word) {
      last = t[i].text;
    } else if (t[i].kind == Tok::Quoted) {
      last = t[i].text.substr(1, t[i].text.size() - 2);
    } else if (!(t[i].kind == Tok::Punct && t[i].text == ".")) {
      break;
    }
  }
  // A quoted "ZEL.T1", as adapt writes it for SQLite, arrives as one part, so the prefix is cut
  // off here. Texts before and after adapt thus give the same table.
  const size_t dot = last.rfind('.');
  if (dot != std::string::npos) last.erase(0, dot + 1);
  return lower(last);
}

// Only the native code is replaced; the SQLSTATE and the text stay as the driver gave them.
void KXOdbcDialect::mapDiagnostic(KXRC& rc) const {
  const std::string text = kx::toUtf8(rc.nativeText);
  bool duplicate = false;
  switch (engine_) {
    case PostgreSQL:
      duplicate = rc.sqlState == L"23505" || (rc.sqlState.compare(0, 2, L"23") == 0 &&
                                              text.find("duplicate key") != std::string::npos);
      break;
    case SQLite:
      // 1555 and 2067 are SQLite's extended forms of 19 (19 + 6 * 256 and 19 + 8 * 256). Code 19
      // also covers other constraints, such as NOT NULL, so the text must speak of uniqueness as
      // well.
      duplicate = (rc.nativeCode == 19 || rc.nativeCode == 1555 || rc.nativeCode == 2067) &&
                  (text.find("UNIQUE constraint failed") != std::string::npos ||
                   text.find("is not unique") != std::string::npos ||
                   text.find("are not unique") != std::string::npos ||
                   text.find("must be unique") != std::string::npos);
      break;
    default:
      break;
  }
  if (duplicate) rc.nativeCode = kDuplicateKey;
}

bool KXOdbcDialect::isPlainIdentifier(const KXSTRING& prefix) {
  if (prefix.empty() || prefix.size() > 63) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const wchar_t c = prefix[i];
    // Plain ranges keep the check independent of the locale and refuse accented letters. ZEL_1
    // passes, 1ZEL does not.
    const bool letter = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_';
    const bool digit = c >= L'0' && c <= L'9';
    if (!(letter || (digit && i > 0))) return false;
  }
  return true;
}

// PostgreSQL's SET takes no parameter marker, but set_config does. Its last argument, false, makes
// the value last for the session and not just the transaction.
const wchar_t* KXOdbcDialect::lockTimeoutStatement() const {
  // Without it PostgreSQL waits for a lock without end.
  return engine_ == PostgreSQL ? L"SELECT set_config('lock_timeout', ?, false)" : nullptr;
}

// Zero switches off the engine's own wait and leaves the driver's loop: a timeout of 60000 ms then
// lasts about 60 seconds, not up to 120.
const wchar_t* KXOdbcDialect::lockWaitStatement() const {
  return engine_ == SQLite ? L"PRAGMA busy_timeout = 0" : nullptr;
}
