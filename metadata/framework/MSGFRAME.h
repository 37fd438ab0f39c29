// Message numbers of the framework area, texts in msg/framework.po.
// The metadata framework: the numbers every metadata class shares.
#pragma once

#include "runtime/KXTypes.h"

// The two objects are linked already.
inline constexpr KXINT kAlreadyRelated = 3102;
// An object without an id (not stored) cannot be related.
inline constexpr KXINT kNotStoredToRelate = 3103;
// The object is not stored in the control database yet.
inline constexpr KXINT kNotStoredYet = 3104;
// An object of that class and name already exists.
inline constexpr KXINT kObjectExists = 3105;
// The object needs a partner object, and none was given.
inline constexpr KXINT kPartnerMissing = 3106;
// A value is longer than its column holds.
inline constexpr KXINT kValueTooLong = 3110;
// The object was changed by someone else since it was read.
inline constexpr KXINT kChangedSinceRead = 3119;
// No free id was found for a new object.
inline constexpr KXINT kNoFreeId = 3120;
// The object was not found.
inline constexpr KXINT kObjectNotFound = 3142;
