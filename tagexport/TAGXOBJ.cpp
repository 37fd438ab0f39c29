#include "tagexport/TAGXOBJ.h"

#include <fstream>

#include "tagimport/TAGVOCAB.h"

namespace {

const KXSTRING kSource = L"TAGXOBJ";
const KXSTRING kRule = L":COMMENT.------------------------------";

struct WriterState {
  std::ofstream out;
  std::string name;
  KXINT sideFiles = 0;
  std::string sideName;
  KXINT checkpoint = 0;  // never reset: numbers rise over the whole process
};

WriterState& writer() {
  static WriterState s;
  return s;
}

// The object-type keyword of a code, else its relation keyword.
KXSTRING typeKeyword(KXINT code) {
  KXSTRING k = objtype_to_keyword(code);
  if (k == L"None") k = reltype_to_keyword(code);
  return k;
}

void writeBytes(const KXSTRING& text) {
  std::ofstream& out = writer().out;
  const std::string bytes = kx::toUtf8(text);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.put('\n');
}

}  // namespace

KXRC Tag_File::init(const std::string& fileName) {
  WriterState& s = writer();
  s.sideFiles = 0;
  if (s.out.is_open()) s.out.close();
  s.out.clear();
  s.out.open(fileName, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!s.out.is_open()) {
    KXRC rc;
    set_import_error(rc, 13001, kSource, L"Tag_File::init");
    rc.tokens[0] = kx::fromUtf8(fileName);
    return rc;
  }
  s.name = fileName;
  return KXRC();
}

KXRC Tag_File::writeHeader(const KXSTRING& sourceDatabase) {
  const KXSTRING now = tag_time_text();
  writeLine(L":DISKCNTL.SEQUENCE( 1,-)");
  writeLine(L":COMMENT.SYSTEM(V7.2.0)");
  writeLine(kRule);
  writeLine(L":COMMENT. RYX Vantor 7.2 ");
  writeLine(L":COMMENT. Source Database name: " + sourceDatabase);
  writeLine(L":COMMENT. Output File name: " + kx::fromUtf8(writer().name));
  writeLine(L":COMMENT. Time: " + now);
  writeLine(kRule);
  return KXRC();
}

void Tag_File::writeTrailer() {
  const KXSTRING now = tag_time_text();
  writeLine(kRule);
  writeLine(L":COMMENT. End of Tag file: " + kx::fromUtf8(writer().name));
  writeLine(L":COMMENT. Time:  " + now);
  writeLine(kRule);
}

void Tag_File::close() {
  WriterState& s = writer();
  if (s.out.is_open()) s.out.close();
  s.out.clear();
}

void Tag_File::writeLine(const KXSTRING& text) {
  // Most lines hold no break: written as they are, without a copy.
  if (text.find_first_of(L"\r\n") == KXSTRING::npos) {
    writeBytes(text);
    return;
  }
  size_t start = 0;
  wchar_t lead = 0;  // the break before the current piece, if any
  for (;;) {
    const size_t brk = text.find_first_of(L"\r\n", start);
    KXSTRING piece = text.substr(start, brk == KXSTRING::npos ? KXSTRING::npos : brk - start);
    if (lead != 0) piece.insert(0, lead == L'\n' ? L"\\n" : L"\\r");
    writeBytes(piece);
    if (brk == KXSTRING::npos) break;
    lead = text[brk];
    start = brk + 1;
  }
}

void Tag_File::writeCheckpoint() {
  WriterState& s = writer();
  s.checkpoint += 10;
  writeLine(L":COMMIT.CHKPID(" + kx::toWString(s.checkpoint) + L")");
}

std::string Tag_File::sideFileName() {
  // Only the file name is cut at its first ".", so that a point in a
  // folder name cannot send the side file elsewhere.
  WriterState& s = writer();
  const size_t slash = s.name.rfind('/');
  const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = s.name.find('.', fileStart);
  s.sideName = dot == std::string::npos ? s.name + "." : s.name.substr(0, dot + 1);
  s.sideName += std::to_string(++s.sideFiles);
  return s.sideName;
}

KXINT Tag_File::sideFileCount() { return writer().sideFiles; }

const std::string& Tag_File::name() { return writer().name; }

void begin_instance(KXINT typeCode) {
  const KXSTRING k = typeKeyword(typeCode);
  Tag_File::writeLine(kRule);
  Tag_File::writeLine(L":COMMENT.  Begin " + k + L" Instance");
  Tag_File::writeLine(L":COMMENT.");
  Tag_File::writeLine(L":ACTION.OBJINST(MERGE)");
  Tag_File::writeLine(L":OBJECT.TYPE(" + k + L")");
  Tag_File::writeLine(L":INSTANCE.");
}

void end_instance(KXINT typeCode) {
  const KXSTRING k = typeKeyword(typeCode);
  Tag_File::writeLine(L":COMMENT.");
  Tag_File::writeLine(L":COMMENT.  End " + k + L" Instance");
  Tag_File::writeLine(kRule);
}

void export_relation(KXINT sourceType, const Euit_ParmList& sourceKey, KXINT targetType,
                     const Euit_ParmList& targetKey, KXBOOL contain) {
  const KXSTRING sk = typeKeyword(sourceType);
  const KXSTRING tk = typeKeyword(targetType);
  if (sk == L"None" || tk == L"None") {
    KXRC rc;
    set_import_error(rc, 13105, kSource, L"export_relation");
    throw rc;
  }
  Tag_File::writeLine(kRule);
  Tag_File::writeLine(L":COMMENT.  Relation: " + sk + L" to " + tk);
  Tag_File::writeLine(L":COMMENT.");
  Tag_File::writeLine(L":ACTION.RELATION(ADD)");
  Tag_File::writeLine(L":RELTYPE.TYPE(" + KXSTRING(contain ? L"CONTAIN" : L"LINK") +
                      L") SOURCETYPE(" + sk + L") TARGETYPE(" + tk + L")");
  Tag_File::writeLine(L":INSTANCE.");
  Tag_File::writeLine(L"    SOURCEKEY(" + sourceKey.toString() + L")");
  Tag_File::writeLine(L"    TARGETKEY(" + targetKey.toString() + L")");
  Tag_File::writeLine(kRule);
}
