// One body of every item kind with every field set, for the tests that
// check that a kind's fields survive a read and a save.
#pragma once

#include <vector>

#include "generated/apps/orbalen/bridge/records/vault.hpp"

namespace item_bodies_fixture {

// One body per kind with every field set.
inline std::vector<apps::orbalen::bridge::ItemBodyDto> full_bodies() {
  using namespace apps::orbalen::bridge;
  using base::SecretString;
  const std::optional<std::string> n = "notes";
  return {
      ItemBodyDto_Login{
          "ann", SecretString("pw"), {{"https://a.example", UrlMatchModeDto::exact}}, SecretString("JBSWY3DP"), n},
      ItemBodyDto_Password{SecretString("pw"), n},
      ItemBodyDto_SecureNote{SecretString("a note")},
      ItemBodyDto_CreditCard{"Ann", SecretString("4111111111111111"), 12, 2031, SecretString("123"), "visa", "bank",
                             SecretString("0000"), n},
      ItemBodyDto_Identity{"Lee", "Ann", "ann@example.com", "+1 555", "f", "1990-01-01", "NZ", "1 Main Street"},
      ItemBodyDto_Wifi{"home", SecretString("pw"), n, "WPA3", true},
      ItemBodyDto_ApiToken{"svc", SecretString("tok"), "https://api", "kid", {"read", "write"}, "2030-01-01", n},
      ItemBodyDto_Database{"db.local", 5432, "root", SecretString("pw"), "main", n, "postgres",
                           SecretString("postgres://db.local/main")},
      ItemBodyDto_Server{"srv.local", 22, "root", SecretString("pw"), "ssh", n},
      ItemBodyDto_SshKey{SecretString("-----BEGIN"), SecretString("pp"), "ssh-ed25519 AAA", "SHA256:x", "ed25519", n},
      ItemBodyDto_SoftwareLicense{"Editor", SecretString("KEY-1"), "Vendor", "2030-05-01", n, "3.1", "site",
                                  "ann@example.com", "2024-01-01"},
      ItemBodyDto_BankAccount{"Bank", SecretString("12345"), "checking", "SWIFTX", "DE00", SecretString("1234"), "ann",
                              SecretString("pw"), "2030-01-01", n},
      ItemBodyDto_Passport{"Lee", "Ann", "P123", "NZ", "2020-01-01", "2030-01-01", "1990-01-01", n},
      ItemBodyDto_DriverLicense{"Ann Lee", "D123", "B", "NZ", "2020-01-01", "2030-01-01", n},
      ItemBodyDto_EmailAccount{"ann@example.com", SecretString("pw"), "imap.example", 993, "smtp.example", 465, n},
      ItemBodyDto_Membership{"Club", "M1", "gold", "2020-01-01", "2030-01-01", n},
      ItemBodyDto_RewardProgram{"Miles", "R1", "silver", 18'446'744'073'709'551'615ULL, n},
      ItemBodyDto_CustomItem{n},
      ItemBodyDto_Project{"git@example:repo",
                          {{"dev", "https://dev", {{"0190a0b0-c0d0-7e0f-a1b2-c3d4e5f60718", "db"}}, true}},
                          {{"API_KEY",
                            true,
                            "the key",
                            {{"dev", SecretString("literal"), std::nullopt, std::nullopt},
                             {std::nullopt, std::nullopt, "0190a0b0-c0d0-7e0f-a1b2-c3d4e5f60718", "password"}}}},
                          n},
  };
}

}  // namespace item_bodies_fixture
