/*
 * Checks the request signer against two outside references: fixed signatures from a published
 * suite, and the Authorization headers a Python script prints for the same requests. Both paths
 * use the same example credentials and the same fixed time, so only the request and the service
 * name vary. The botocore comparison describes each request twice, once for the signer and once as
 * JSON for the script, and then compares the two lists in order. The percent-encoding that builds
 * its URLs has a test of its own.
 */
#include "safecore/s3/sigv4.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/tests/temp_dir.hpp"

namespace sigv4_test {

using safecore::s3::SigningCredentials;
using safecore::s3::SigningRequest;

// 2015-08-30T12:36:00Z, the time of AWS's published test suite.
const base::WallTime suite_time = base::WallTime(std::chrono::seconds(1440938160));

SigningCredentials suite_credentials(std::string service) {
  return SigningCredentials{"AKIDEXAMPLE", base::SecretString("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"), "us-east-1",
                            std::move(service)};
}

const std::string empty_sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(SigV4, MatchesAwsPublishedVectors) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> query;
    std::string signature;
  };
  // The second case passes Param2 before Param1, while its signature covers the parameters in
  // sorted order, so it matches only if the signer sorts them itself.
  const Case cases[] = {
      {{}, "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},  // get-vanilla
      {{{"Param2", "value2"}, {"Param1", "value1"}},
       "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"},  // get-vanilla-query-order-key-case
  };
  for (const auto& c : cases) {
    // The header names go in capitalised and the expected SignedHeaders are lower case, so this
    // also covers the signer's lowering of names.
    const SigningRequest request{
        "GET", "/", c.query, {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}}, empty_sha256};
    const auto signed_request = safecore::s3::sign(suite_credentials("service"), request, suite_time);
    EXPECT_EQ(signed_request.signature, c.signature);
    EXPECT_EQ(signed_request.authorization.view(),
              "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
              "SignedHeaders=host;x-amz-date, Signature=" +
                  c.signature);
  }
  EXPECT_EQ(safecore::s3::amz_date(suite_time), "20150830T123600Z");
}

// One Authorization line per request, in order.
std::vector<std::string> botocore_authorizations(const std::filesystem::path& folder, const nlohmann::json& specs) {
  const auto input = folder / "requests.json";
  // The temporary stream is closed at the end of this statement, so the whole file is written
  // before the script reads it.
  std::ofstream(input) << specs.dump();
  const std::string command =
      "/usr/bin/python3 '" ORBALEN_SOURCE_DIR "/safecore/tests/net/tools/botocore_sign.py' '" + input.string() + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  // An empty list cannot equal the caller's five signatures, so a failed start fails the test
  // instead of passing it.
  if (pipe == nullptr) return {};
  std::vector<std::string> lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(std::move(line));
  }
  ::pclose(pipe);
  return lines;
}

TEST(SigV4, S3RequestsEqualBotocoreSigningAtTheSameTime) {
  base::testing::TempDir folder("orbalen-sigv4");
  struct Case {
    std::string method;
    std::string key;
    std::vector<std::pair<std::string, std::string>> query;
    std::string body;
  };
  // The keys and values hold characters whose encoding is easy to get wrong: "+", "/", "=", a
  // space, "~", accented letters and an emoji. An empty key signs the bucket's own path,
  // "/bucket/".
  const Case cases[] = {
      {"GET", "", {{"list-type", "2"}, {"prefix", "v/"}, {"continuation-token", "a+b/c=d=="}}, ""},
      {"GET", "", {{"list-type", "2"}, {"start-after", "x y~é"}}, ""},
      {"PUT", "0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b/items/ab/item one.blob", {}, "sealed bytes"},
      {"HEAD", "v/ü 😀.blob", {}, ""},
      {"DELETE", "v/a+b=c.blob", {}, ""},
  };
  std::vector<std::string> ours;
  nlohmann::json specs = nlohmann::json::array();
  for (const auto& c : cases) {
    const std::string path = "/bucket/" + c.key;
    const std::string hash =
        safecore::s3::sha256_hex({reinterpret_cast<const std::uint8_t*>(c.body.data()), c.body.size()});
    // The signer gets the raw path and query, while the script gets them already encoded in the
    // URL. The host here must equal the URL's host and port, because it is signed.
    const SigningRequest request{
        c.method,
        path,
        c.query,
        {{"host", "127.0.0.1:9000"}, {"x-amz-content-sha256", hash}, {"x-amz-date", "20150830T123600Z"}},
        hash};
    ours.emplace_back(safecore::s3::sign(suite_credentials("s3"), request, suite_time).authorization.view());
    // The path keeps its slashes, but a query value does not: "a+b/c=d==" becomes
    // "a%2Bb%2Fc%3Dd%3D%3D".
    std::string url = "http://127.0.0.1:9000" + safecore::s3::uri_encode(path, true);
    for (std::size_t i = 0; i < c.query.size(); ++i)
      url += (i ? "&" : "?") + safecore::s3::uri_encode(c.query[i].first, false) + "=" +
             safecore::s3::uri_encode(c.query[i].second, false);
    specs.push_back({{"method", c.method},
                     {"url", url},
                     {"headers", {{"X-Amz-Content-SHA256", hash}}},
                     {"body", c.body},
                     {"ak", "AKIDEXAMPLE"},
                     {"sk", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"},
                     {"service", "s3"},
                     {"region", "us-east-1"},
                     {"s3", true}});
  }
  EXPECT_EQ(ours, botocore_authorizations(folder.path(), specs));
}

TEST(SigV4, UriEncodingKeepsUnreservedAndSlashOnlyWhenAsked) {
  EXPECT_EQ(safecore::s3::uri_encode("a b/c+d=~", true), "a%20b/c%2Bd%3D~");
  EXPECT_EQ(safecore::s3::uri_encode("a b/c", false), "a%20b%2Fc");
}

}  // namespace sigv4_test
