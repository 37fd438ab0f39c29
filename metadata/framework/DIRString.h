// Long texts (table ZELSTRINGS) and byte blocks (table BINARYDATA) of a
// metadata object, keyed by a short name and the owner's id.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/KXRC.h"

class DIRBase;

// A named long text of an object, read from the table on first use.
class DIRString {
 public:
  // Texts longer than this many characters are cut by setValue.
  static constexpr size_t maxChars = 128000;

  DIRString() = default;
  DIRString(const DIRString&) = delete;
  DIRString& operator=(const DIRString&) = delete;

  // The text; read from the table when not loaded yet. On failure an empty
  // text, `rc` holding the failure, and the next call reads again.
  KXSTRING getValue(KXRC& rc);
  void setValue(const KXSTRING& input);
  // Rewrites the rows of this name and owner when the value was set.
  KXRC store() const;
  // Deletes the rows of this name and owner; memory is not changed.
  KXRC removeDB() const;

  // The object now holds another row (a read, or a list moved on): the next
  // getValue reads that row's text, and a text set for the row before is not
  // written into this one.
  void markNotLoaded() {
    loaded = 0;
    modified = 0;
    present = 0;
    value.clear();
  }
  KXBOOL isLoaded() const { return loaded; }
  // After getValue or setValue: the object has this text, an empty one
  // included (a row was read, or a value set), not merely no row.
  KXBOOL hasText() const { return present; }
  KXBOOL isModified() const { return modified; }

  // The statement texts, as they are prepared.
  static KXSTRING selectStatement();
  static KXSTRING deleteStatement();
  static KXSTRING insertStatement();

  // Written by the owner's constructor: the key name (at most 20 bytes) and
  // the object whose id keys the rows.
  KXSTRING name;
  DIRBase* owner = nullptr;

 private:
  KXSTRING value;
  KXBOOL loaded = 0;
  KXBOOL modified = 0;
  KXBOOL present = 0;
  friend class DIRStrings;
};

// The long texts of an object and of the objects it relates to, read in one
// statement: a list of many objects reads their texts with one round trip
// instead of one per object.
class DIRStrings {
 public:
  // The text `ownerName` of `owner` and the texts `partnerName` of the
  // targets of `owner`'s relation `relation` (one of the classes' own
  // constant names), each whole; the earlier read's texts go. The statement
  // stays prepared for the next owner.
  KXRC readWithTargets(const DIRBase& owner, const KXSTRING& ownerName,
                       const KXSTRING& relation, const KXSTRING& partnerName);
  // Gives a text not loaded yet what the read found for its name and owner,
  // as its own read would: the text, or none.
  void give(DIRString& text) const;

 private:
  // By name, a zero and the owner's id: the text in UTF-8.
  std::unordered_map<std::string, std::string> texts_;
};

// A named byte block of an object, stored in chunks of 128000 bytes.
class DIRBinary {
 public:
  static constexpr KXLONG chunkSize = 128000;

  DIRBinary() = default;
  DIRBinary(const DIRBinary&) = delete;
  DIRBinary& operator=(const DIRBinary&) = delete;

  // Keeps a copy of `length` bytes and marks the block modified.
  void setData(KXLONG length, const void* input);
  // Writes the chunks when the block was set.
  KXRC store() const;
  // Forgets the bytes held, so that they are read again on next use; the
  // stored block stays as it is until data is set again.
  void clearData();

  // Reading the stored block (chunks numbered from 1, each but the last
  // exactly chunkSize bytes). getData returns the bytes, reading them on
  // first use; null when the block has no chunk (rc success, and the block
  // counts as held) or on failure (rc set; the next call reads again).
  // getLength reads like getData and returns the length held.
  const unsigned char* getData(KXRC& rc);
  KXLONG getLength(KXRC& rc);
  static KXSTRING selectStatement();

  KXLONG getHeldLength() const { return length; }
  const unsigned char* getHeldData() const { return data.empty() ? nullptr : data.data(); }
  KXBOOL isModified() const { return modified; }

  static KXSTRING deleteStatement();
  static KXSTRING insertStatement();

  // Written by the owner's constructor.
  KXSTRING name;
  DIRBase* owner = nullptr;

 private:
  KXLONG length = 0;
  std::vector<unsigned char> data;
  KXBOOL held = 0;
  KXBOOL modified = 0;
};
