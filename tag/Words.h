// Comparing a text with a keyword of the tag language.
#pragma once

#include "runtime/KXTypes.h"

namespace tagword {

// Whether `text` is the keyword `word`: its first character tells nearly
// every other word apart, before the keyword is measured and compared.
inline bool is(const KXSTRING& text, const wchar_t* word) {
  if (text.empty()) return *word == L'\0';
  return text[0] == word[0] && text.compare(word) == 0;
}

}  // namespace tagword
