// The password cipher: DES (FIPS 46) in cipher-block chaining mode with a
// residual step for a last partial block, so the enciphered value has the
// plain value's length. Stored passwords of other installations depend on
// every byte of it.
//
// The key is the installation's: 8 bytes in $KXSPATH/etc/password.key,
// readable by its owner only, made by scripts/setup-controldb.sh.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/KXRC.h"

// Fills the 64-word schedule: words 0-31 the sixteen enciphering subkeys
// (two words a round, round 1 first), words 32-63 the same in reverse order.
void desKeySchedule(const uint8_t key[8], uint32_t schedule[64]);

// Enciphers (encipher 1) or deciphers (0) `length` bytes of `data` in place,
// starting from the chaining value `chain`.
void desCrypt(int32_t encipher, const uint32_t schedule[64], const uint8_t chain[8],
              uint32_t length, uint8_t* data);

uint32_t byteSwap32(uint32_t word);
int32_t isLittleEndian();

namespace kx {

// Message raised when the installation's password key cannot be used.
constexpr int32_t kPasswordKeyMessage = 9171;

// Reads the 8-byte key of the installation ($KXSPATH/etc/password.key).
KXRC readPasswordKey(uint8_t key[8]);

// The bytes a password is enciphered from: its UTF-16LE code units and one
// zero unit (2 * characters + 2 bytes).
std::vector<uint8_t> passwordLayout(const KXSTRING& password);

// Lays out and enciphers a password for a binary column. An empty password
// gives no bytes (stored with length 0) and needs no key.
KXRC encipherPassword(const KXSTRING& password, std::vector<uint8_t>& bytes);

// Deciphers the bytes of a binary column (length as fetched) back into the
// password; no bytes give an empty password.
KXRC decipherPassword(const uint8_t* data, size_t length, KXSTRING& password);

}  // namespace kx
