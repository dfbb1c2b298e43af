// The KDBX reader on hostile headers built here: whatever a header asks
// for, nothing is derived or allocated past the limits, and every refusal is
// a parse failure, never a wrong key.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "vault_core/import/kdbx/database.hpp"
#include "vault_core/import/kdbx/format.hpp"
#include "vault_core/import/kdbx/import.hpp"
#include "vault_core/tests/gzip_of.hpp"
#include "vault_core/tests/import_language.hpp"
#include "vault_core/tests/memory_peak.hpp"

namespace kdbx_reader_test {

using Bytes = std::vector<std::uint8_t>;
namespace kdbx = vault_core::import::kdbx;

// Appends the low `size` bytes of the value, lowest first: 0x0100 with size 2 gives 00 01. `size`
// may be at most 8, as a shift by 64 or more is undefined.
void put_le(Bytes& out, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Version 4 header field: id, 4-byte length, data. Version 3 fields have 2-byte lengths, so
// kdbx3_file has its own helper.
void put_field4(Bytes& out, std::uint8_t id, const Bytes& data) {
  out.push_back(id);
  put_le(out, data.size(), 4);
  out.insert(out.end(), data.begin(), data.end());
}

void put_dict_entry(Bytes& out, std::uint8_t type, std::string_view name, const Bytes& value) {
  out.push_back(type);
  put_le(out, name.size(), 4);
  out.insert(out.end(), name.begin(), name.end());
  put_le(out, value.size(), 4);
  out.insert(out.end(), value.begin(), value.end());
}

Bytes le_bytes(std::uint64_t value, int size) {
  Bytes out;
  put_le(out, value, size);
  return out;
}

const Bytes argon2id_uuid{0x9e, 0x29, 0x8b, 0x19, 0x56, 0xdb, 0x47, 0x73,
                          0xb2, 0x3d, 0xfc, 0x3e, 0xc6, 0xf0, 0xa1, 0xe6};
const Bytes aes_cipher{0x31, 0xc1, 0xf2, 0xe6, 0xbf, 0x71, 0x43, 0x50, 0xbe, 0x58, 0x05, 0x21, 0x6a, 0xfc, 0x5a, 0xff};

// Builds the key derivation dictionary of a version 4 header. M is in bytes, not KiB. The type
// byte must fit the width of the value: 0x05 goes with 8 bytes, 0x04 with 4, and 0x42 with a byte
// array.
Bytes argon2_dict(std::uint64_t memory_bytes, std::uint64_t iterations, std::uint32_t lanes) {
  Bytes d;
  put_le(d, 0x0100, 2);
  put_dict_entry(d, 0x42, "$UUID", argon2id_uuid);
  put_dict_entry(d, 0x05, "M", le_bytes(memory_bytes, 8));
  put_dict_entry(d, 0x05, "I", le_bytes(iterations, 8));
  put_dict_entry(d, 0x04, "P", le_bytes(lanes, 4));
  put_dict_entry(d, 0x04, "V", le_bytes(0x13, 4));
  put_dict_entry(d, 0x42, "S", Bytes(32, 7));
  // A zero type byte ends the dictionary.
  d.push_back(0);
  return d;
}

// A KDBX 4.0 header with the given key derivation, its digest, and junk after.
Bytes kdbx4_file(const Bytes& kdf_dict) {
  Bytes f;
  put_le(f, 0x9AA2D903, 4);
  put_le(f, 0xB54BFB67, 4);
  put_le(f, 0, 2);
  put_le(f, 4, 2);
  // The cipher field comes first, so its id is byte 12 and its length bytes 13 to 16; the
  // hostile-header test overwrites that length by offset.
  put_field4(f, 2, aes_cipher);
  put_field4(f, 3, le_bytes(1, 4));
  put_field4(f, 4, Bytes(32, 1));
  put_field4(f, 7, Bytes(16, 2));
  put_field4(f, 11, kdf_dict);
  put_field4(f, 0, {'\r', '\n', '\r', '\n'});
  // The digest is taken over the finished header, so a hostile dictionary arrives with a matching
  // digest and is refused for its content, not as a damaged header.
  const auto digest = kdbx::format::sha256({f});
  f.insert(f.end(), digest.bytes().begin(), digest.bytes().end());
  f.insert(f.end(), 32 + 40, 0);
  return f;
}

// A KDBX 3.1 header with the given AES-KDF rounds.
Bytes kdbx3_file(std::uint64_t rounds) {
  // No digest follows this header: version 3.1 keeps its header hash inside the encrypted
  // document.
  Bytes f;
  put_le(f, 0x9AA2D903, 4);
  put_le(f, 0xB54BFB67, 4);
  put_le(f, 1, 2);
  put_le(f, 3, 2);
  auto field = [&](std::uint8_t id, const Bytes& data) {
    f.push_back(id);
    put_le(f, data.size(), 2);
    f.insert(f.end(), data.begin(), data.end());
  };
  field(2, aes_cipher);
  field(3, le_bytes(1, 4));
  field(4, Bytes(32, 1));
  field(5, Bytes(32, 3));
  field(6, le_bytes(rounds, 8));
  field(7, Bytes(16, 2));
  field(8, Bytes(32, 4));
  field(9, Bytes(32, 5));
  field(10, le_bytes(2, 4));
  field(0, {});
  f.insert(f.end(), 64, 0);
  return f;
}

// Returns the refusal's text. A file that opens records a failure and gives "", which matches none
// of the expected texts.
std::string open_error(const Bytes& file) {
  kdbx::DatabaseKey key;
  key.set_password("pw");
  auto opened = kdbx::open_database(file, key);
  EXPECT_FALSE(opened);
  return opened ? std::string() : opened.error().text;
}

TEST(KdbxReader, ArgonMemoryOf64GiBIsRefusedAtOnce) {
  const Bytes file = kdbx4_file(argon2_dict(64ull << 30, 2, 2));
  // Taken after the file is built, so that building it does not count as growth.
  const std::size_t peak_before = vault_core::testing::peak_kib();
  const auto started = std::chrono::steady_clock::now();
  vault_core::testing::set_import_language(false);
  auto result = kdbx::open_with_credentials(file, "pw", std::nullopt, vault_core::testing::import_language());
  vault_core::testing::set_import_language(true);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), vault_core::VaultError::Kind::InvalidData);
  EXPECT_EQ(result.error().text(), "kdf params above client maximum");
  // Filling 64 GiB could meet neither bound, 100 ms or 100 MiB, so passing both shows that the
  // header's numbers alone led to the refusal.
  EXPECT_LT(took, std::chrono::milliseconds(100));
  EXPECT_LT(vault_core::testing::peak_growth_kib(peak_before), 100u * 1024);
}

TEST(KdbxReader, HostileHeadersFailBeforeAnythingIsDerived) {
  Bytes beyond = kdbx4_file(argon2_dict(1 << 20, 2, 2));
  // The cipher field claims four gigabytes.
  beyond[13] = 0xF0;
  beyond[14] = 0xFF;
  beyond[15] = 0xFF;
  beyond[16] = 0xFF;
  Bytes dict_name = argon2_dict(1 << 20, 2, 2);
  // The dictionary has a 2-byte version and a type byte, so the length starts at 3. It grows from
  // 5 to 65535, far past the end of the field.
  dict_name[3] = 0xFF;  // the first name's length
  dict_name[4] = 0xFF;
  // The texts keep the reasons apart: too much work is above the maximum, while zero iterations
  // are out of range. The rest of each header is ordinary, so just one thing can be refused.
  const std::vector<std::pair<Bytes, std::string>> cases{
      {kdbx4_file(argon2_dict(1 << 20, 65, 2)), "kdf params above client maximum"},
      {kdbx4_file(argon2_dict(1 << 20, 2, 65)), "kdf params above client maximum"},
      {kdbx4_file(argon2_dict(1 << 20, 0, 2)), "Argon2 parameters are out of range"},
      {kdbx3_file((1ull << 30) + 1), "kdf params above client maximum"},
      {beyond, "header field 2 runs past the end of the file"},
      {kdbx4_file(dict_name), "key derivation parameter name runs past its field"},
  };
  for (const auto& [file, text] : cases) EXPECT_EQ(open_error(file), text);
}

using vault_core::testing::gzip_of;

TEST(KdbxReader, InflationStopsAtItsBudget) {
  const Bytes data(1 << 20, 'z');
  const Bytes compressed = gzip_of(data);
  // gunzip takes its budget by reference and subtracts what it produced, so a budget equal to the
  // data succeeds and ends at 0.
  std::uint64_t exact = data.size();
  auto whole = kdbx::format::gunzip(compressed, exact);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->size(), data.size());
  // Made in the room the trailer states, never a doubled buffer beside it.
  EXPECT_EQ(whole->capacity(), data.size());
  EXPECT_EQ(exact, 0u);
  // One byte short of the 1048576 needed, which pins the limit to the exact byte.
  std::uint64_t small = data.size() - 1;
  auto refused = kdbx::format::gunzip(compressed, small);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "payload inflates past 1048575 bytes");
  std::uint64_t budget = 1 << 21;
  // Removes the 8-byte gzip trailer and the last 4 bytes before it. The budget is ample, so the
  // refusal comes from the truncation.
  Bytes cut(compressed.begin(), compressed.end() - 12);
  EXPECT_FALSE(kdbx::format::gunzip(cut, budget));
  // A trailer that states another size is damage, whichever way it lies.
  const std::vector<std::pair<std::size_t, std::uint8_t>> lies{
      {2, 0x00},  // states 0 bytes
      {1, 0x7F},  // states about 2 GiB, past the budget
  };
  for (const auto& [from_end, value] : lies) {
    Bytes lying = compressed;
    lying[lying.size() - from_end] = value;
    std::uint64_t room = 1 << 21;
    auto read = kdbx::format::gunzip(lying, room);
    ASSERT_FALSE(read) << "byte " << from_end << " from the end";
    EXPECT_EQ(read.error(), "payload is not valid gzip") << "byte " << from_end << " from the end";
  }
}

}  // namespace kdbx_reader_test
