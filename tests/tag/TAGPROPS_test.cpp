// The property tables that both programs read: every row carries a value
// from an object through the export's line form and the import's reading
// into a second object unchanged.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPUDPD.h"
#include "metadata/programs/DDDPUSER.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSUBJ.h"
#include "tagexport/TAGXOBJ.h"
#include "tagexport/TAGXPROP.h"
#include "tagimport/TAGPROPS.h"
#include "tagimport/TAGPRPGM.h"
#include "tag/tag_test_util.h"

namespace {

using tagtest::ScratchDir;

// The lines the export writes for one row of `object`.
template <class T>
std::vector<std::string> writtenRow(const tagprop::Property<T>& row, const T& object,
                                    const ScratchDir& dir) {
  const std::string name = dir.file(tagtest::narrow(row.keyword) + ".tag");
  EXPECT_EQ(Tag_File::init(name).code, 0);
  tagx::propRows(std::vector<tagprop::Property<T>>{row}, object);
  Tag_File::close();
  return tagtest::lines(tagtest::readFile(name));
}

// A written property line read back as the reader hands it to a builder:
// KEYWORD(value) behind four blanks, the value as it stands.
Euit_Parm readBack(const std::string& line, const wchar_t* keyword) {
  const std::string head = "    " + tagtest::narrow(keyword) + "(";
  EXPECT_EQ(line.rfind(head, 0), 0u) << line;
  EXPECT_EQ(line.back(), ')') << line;
  Euit_Parm parm{KXSTRING(keyword)};
  parm.setValue(kx::fromUtf8(line.substr(head.size(), line.size() - head.size() - 1)));
  return parm;
}

// A value that the import reads through `row` and the export gives back
// through its getter, written as the export writes it: a text with
// parentheses (quoted), or a number. For a row whose value the exporter
// writes itself, or that only the import reads.
template <class T>
void readsBack(const tagprop::Property<T>& row, bool number) {
  Euit_Parm parm{KXSTRING(row.keyword)};
  KXSTRING value = number ? KXSTRING(L"3") : KXSTRING(L"a (b) c");
  parm.setValue(number ? value : quote_parens(value));
  T received;
  tagprop::apply(row, received, parm, L"TAGPROPS");
  if (number && row.number != nullptr) {
    EXPECT_EQ(row.number(received), 3);
  } else if (!number && row.text != nullptr) {
    EXPECT_EQ(row.text(received), L"a (b) c");
  }
}

// Each row of `rows` round trip with a text value that holds parentheses
// (the form that needs quoting) or a number; a row that travels one way
// only, or the other way by hand, is checked for the way it travels
// through the table.
template <class T>
void roundTripEveryRow(const std::vector<tagprop::Property<T>>& rows) {
  ScratchDir dir;
  std::set<std::wstring> keywords;
  for (const tagprop::Property<T>& row : rows) {
    SCOPED_TRACE(tagtest::narrow(row.keyword));
    EXPECT_TRUE(keywords.insert(row.keyword).second) << "keyword twice";
    const bool number = row.out == tagprop::Out::Number || row.in == tagprop::In::Number;
    // The accessors the row's forms need are there.
    const bool textOut = row.out == tagprop::Out::Quoted || row.out == tagprop::Out::QuotedIfSet;
    const bool accessorsThere = (row.out != tagprop::Out::Number || row.number != nullptr) &&
                                (!textOut || row.text != nullptr) &&
                                (row.in != tagprop::In::Number || row.setNumber != nullptr) &&
                                (row.in != tagprop::In::Text || row.setText != nullptr);
    EXPECT_TRUE(accessorsThere) << "an accessor of the row's forms is missing";
    EXPECT_FALSE(row.out == tagprop::Out::None && row.in == tagprop::In::None)
        << "travels neither way";
    // The other rows are still checked.
    if (!accessorsThere) continue;
    const bool tableOut = textOut || row.out == tagprop::Out::Number;
    const bool tableIn = row.in == tagprop::In::Text || row.in == tagprop::In::Number;
    if (!tableIn) continue;
    if (!tableOut) {
      readsBack(row, number);
      continue;
    }
    ASSERT_EQ(row.out == tagprop::Out::Number, row.in == tagprop::In::Number)
        << "written and read in different forms";

    T sent;
    if (number)
      row.setNumber(sent, 3);
    else
      row.setText(sent, L"a (b) c");
    const std::vector<std::string> written = writtenRow(row, sent, dir);
    ASSERT_EQ(written.size(), 1u);
    if (!number) {
      EXPECT_EQ(written[0].find("(b)"), std::string::npos) << written[0];
    }

    T received;
    tagprop::apply(row, received, readBack(written[0], row.keyword), L"TAGPROPS");
    if (number)
      EXPECT_EQ(row.number(received), row.number(sent));
    else
      EXPECT_EQ(row.text(received), row.text(sent));

    // A value that is not set is not written where the form says so.
    if (row.out == tagprop::Out::QuotedIfSet) {
      T empty;
      row.setText(empty, L"");
      EXPECT_TRUE(writtenRow(row, empty, dir).empty());
    }
  }
}

TEST(TagProperties, EveryRowRoundTrips) {
  roundTripEveryRow(tagprop::agentSiteProperties());
  roundTripEveryRow(tagprop::securityGroupProperties());
  roundTripEveryRow(tagprop::programGroupProperties());
  roundTripEveryRow(tagprop::userProperties());
  roundTripEveryRow(tagprop::programProperties());
  roundTripEveryRow(tagprop::programParameterProperties());
  roundTripEveryRow(tagprop::processProperties());
  roundTripEveryRow(tagprop::subjectProperties());
}

}  // namespace
