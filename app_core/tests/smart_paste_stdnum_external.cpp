// Our Luhn check agrees with python3-stdnum over random 13 to 19 digit
// strings, and IBANs stdnum calls valid make a bank account with the IBAN
// stored compact. Debian's interpreter runs it, where the package lives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app_core/services/smart_paste_typed.hpp"

namespace smart_paste_stdnum_external {

namespace fs = std::filesystem;

// One line of "1" or "0" per input line, from the stdnum module named.
std::string stdnum_verdicts(const std::string& check, const std::vector<std::string>& lines) {
  const auto in_path = fs::temp_directory_path() / ("orbalen-stdnum-" + std::to_string(::getpid()));
  {
    std::ofstream in(in_path);
    for (const auto& line : lines) in << line << '\n';
  }
  const std::string command =
      "/usr/bin/python3 -c 'import sys, stdnum.luhn, stdnum.iban\n"
      "for line in open(sys.argv[1]):\n"
      "    print(\"1\" if " +
      check + "(line.strip()) else \"0\", end=\"\")' '" + in_path.string() + "'";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  fs::remove(in_path);
  return out;
}

TEST(SmartPasteStdnum, LuhnAgrees) {
  std::mt19937_64 random(61);
  std::vector<std::string> numbers;
  for (int i = 0; i < 2000; ++i) {
    std::string digits(13 + random() % 7, '0');
    for (char& c : digits) c = static_cast<char>('0' + random() % 10);
    numbers.push_back(digits);
  }
  const auto verdicts = stdnum_verdicts("stdnum.luhn.is_valid", numbers);
  ASSERT_EQ(verdicts.size(), numbers.size()) << "python3-stdnum did not run";
  for (std::size_t i = 0; i < numbers.size(); ++i)
    EXPECT_EQ(app_core::services::smart_paste_typed_detail::luhn_valid(numbers[i]), verdicts[i] == '1') << numbers[i];
}

TEST(SmartPasteStdnum, ValidIbansMakeBankAccounts) {
  const std::vector<std::string> ibans = {"DE89 3704 0044 0532 0130 00", "GB82 WEST 1234 5698 7654 32",
                                          "FR14 2004 1010 0505 0001 3M02 606", "NL91ABNA0417164300",
                                          "CH93 0076 2011 6238 5295 7"};
  const auto verdicts = stdnum_verdicts("stdnum.iban.is_valid", ibans);
  ASSERT_EQ(verdicts, std::string(ibans.size(), '1')) << "python3-stdnum did not run or disagrees";
  for (const auto& iban : ibans) {
    const auto typed = app_core::services::detect_typed_item("Bank: Example Bank\nIBAN: " + iban, false);
    ASSERT_TRUE(typed.has_value()) << iban;
    EXPECT_EQ(typed->kind, app_core::models::ItemKind::BankAccount);
    std::string compact;
    for (const char c : iban)
      if (c != ' ') compact += c;
    ASSERT_NE(typed->extra("iban"), nullptr) << iban;
    EXPECT_EQ(typed->extra("iban")->view(), compact);
  }
}

}  // namespace smart_paste_stdnum_external
