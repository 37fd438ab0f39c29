#include "dbaccess/DIRId.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::time_t seedFlag = 0;
}

DIRId::DIRId() { std::memcpy(value_, "XXXXXXXXXX", 11); }

void DIRId::setValue(const char* v) {
  if (!v) v = "";
  std::strncpy(value_, v, 10);
  value_[10] = '\0';
}

void DIRId::setRandom() {
  const std::time_t now = std::time(nullptr);
  if (seedFlag == 0) {
    seedFlag = now;
    std::srand(static_cast<unsigned>(now));
  }
  // The generator of the original runtime draws 0 to 32767.
  const unsigned drawn = static_cast<unsigned>(std::rand()) & 0x7FFFu;
  std::snprintf(value_, sizeof value_, "%010u", drawn);
}

KXSTRING DIRId::toString() const { return kx::fromUtf8(std::string(value_)); }

bool DIRId::operator==(const DIRId& other) const { return std::strcmp(value_, other.value_) == 0; }

std::time_t DIRId::seedTime() { return seedFlag; }
