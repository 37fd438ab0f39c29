// The KXRC a call throws, for tests that check a failure by its record.
#pragma once

#include "runtime/KXRC.h"

namespace zeltest {

// The KXRC that `call` throws; success when it throws none.
template <class F>
KXRC thrown(F call) {
  try {
    call();
  } catch (const KXRC& rc) {
    return rc;
  }
  return KXRC();
}

}  // namespace zeltest
