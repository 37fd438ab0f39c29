// The id of a metadata object: ten characters (ten decimal digits with
// leading zeros in practice), stored in the zelid columns.
#pragma once

#include <ctime>

#include "runtime/KXTypes.h"

class DIRId {
 public:
  DIRId();

  // Copies at most ten characters of `v` (a zelid value or "%010u" text).
  void setValue(const char* v);
  // Draws a new id from 0 to 32767, written with ten digits.
  void setRandom();
  KXSTRING toString() const;

  // The characters as statements bind them (zero-terminated, 11 bytes).
  const char* value() const { return value_; }
  char* value() { return value_; }

  bool operator==(const DIRId& other) const;
  bool operator!=(const DIRId& other) const { return !(*this == other); }

  // The time the generator was seeded with; 0 before the first draw.
  static std::time_t seedTime();

 private:
  char value_[11];
};
