/*
 * Computes an MD5 digest of a complete message in one call. Md5Digest passes whole 64-byte blocks
 * straight from the input to Md5State::Block, then pads the remainder in a local buffer and passes
 * that too. Each Block call updates the same four state words, so blocks must go in message order,
 * and the words become the digest only after the last one.
 */
#include "framework/plugin/md5.h"

#include <bit>
#include <cstring>

namespace tavrok::plugin {
namespace {

// Per-round shift amounts and the constants floor(abs(sin(i + 1)) * 2^32).
constexpr uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

struct Md5State {
  uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;

  void Block(const uint8_t* p) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
      // Assembling the word by shifts makes it little-endian on every host and puts no alignment
      // demand on p.
      m[i] = static_cast<uint32_t>(p[4 * i]) | static_cast<uint32_t>(p[4 * i + 1]) << 8 |
             static_cast<uint32_t>(p[4 * i + 2]) << 16 | static_cast<uint32_t>(p[4 * i + 3]) << 24;
    }
    uint32_t aa = a, bb = b, cc = c, dd = d;
    for (uint32_t i = 0; i < 64; ++i) {
      uint32_t f = 0, g = 0;
      if (i < 16) {
        f = (bb & cc) | (~bb & dd);
        g = i;
      } else if (i < 32) {
        f = (dd & bb) | (~dd & cc);
        // Each round reads all 16 words in its own order: here i = 16, 17, 18 picks words 1, 6,
        // 11.
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = bb ^ cc ^ dd;
        g = (3 * i + 5) % 16;
      } else {
        f = cc ^ (bb | ~dd);
        g = (7 * i) % 16;
      }
      // The old dd must be saved here, because aa is still read in the bb update below.
      const uint32_t next = dd;
      dd = cc;
      cc = bb;
      bb = bb + std::rotl(aa + f + kSine[i] + m[g], static_cast<int>(kShift[i]));
      aa = next;
    }
    // Adding to the previous state, modulo 2^32, chains this block to the ones before it.
    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
};

}  // namespace

std::array<uint8_t, 16> Md5Digest(std::string_view bytes) {
  Md5State state;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t size = bytes.size();
  size_t offset = 0;
  for (; offset + 64 <= size; offset += 64) state.Block(data + offset);

  // The tail, a one bit, zeros, and the message length in bits (64-bit
  // little-endian) fill one or two final blocks.
  uint8_t tail[128] = {};
  const size_t rest = size - offset;
  // An empty view may hold a null pointer, which memcpy must not receive even for zero bytes.
  if (rest > 0) std::memcpy(tail, data + offset, rest);
  tail[rest] = 0x80;
  // The marker and length take 9 bytes, so a rest of 55 exactly fills one block and 56 needs a
  // second.
  const size_t tail_size = rest < 56 ? 64 : 128;
  const uint64_t bits = static_cast<uint64_t>(size) * 8;
  for (int i = 0; i < 8; ++i)
    tail[tail_size - 8 + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
  for (size_t k = 0; k < tail_size; k += 64) state.Block(tail + k);

  std::array<uint8_t, 16> digest{};
  const uint32_t words[4] = {state.a, state.b, state.c, state.d};
  for (int w = 0; w < 4; ++w) {
    for (int i = 0; i < 4; ++i)
      digest[static_cast<size_t>(4 * w + i)] = static_cast<uint8_t>(words[w] >> (8 * i));
  }
  return digest;
}

}  // namespace tavrok::plugin
