// The two carried root certificates, checked by openssl against the
// table's subjects, validity and key, and against the copies Debian's
// ca-certificates ships; the HTTPS client trusts both once they are
// added; an entry that cannot be added is logged and skipped.
#include "apps/orbalen/main/carried_roots.hpp"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <string>
#include <vector>

#include "app_core/net/https_client.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"

namespace apps::orbalen {
namespace carried_roots_test {

QString openssl(const QStringList& arguments, const QByteArray& input = {}) {
  bridge::testing::ensure_application();
  QProcess process;
  process.start(QStringLiteral("openssl"), arguments);
  process.write(input);
  process.closeWriteChannel();
  process.waitForFinished(30000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

QString fingerprint_of_file(const QString& path) {
  return openssl({"x509", "-noout", "-fingerprint", "-sha256", "-in", path}).trimmed();
}

TEST(CarriedRoots, BothAreTheNamedAuthoritiesAsCaCertificatesShipsThem) {
  struct Expected {
    const char* name;
    const char* subject;
    const char* not_before;
    const char* not_after;
    const char* debian_copy;
  };
  const std::vector<Expected> table{
      {"USERTrust RSA Certification Authority",
       "Subject: C = US, ST = New Jersey, L = Jersey City, O = The USERTRUST Network, CN = USERTrust RSA "
       "Certification Authority",
       "Not Before: Feb  1 00:00:00 2010 GMT", "Not After : Jan 18 23:59:59 2038 GMT",
       "/usr/share/ca-certificates/mozilla/USERTrust_RSA_Certification_Authority.crt"},
      {"Sectigo Public Server Authentication Root R46",
       "Subject: C = GB, O = Sectigo Limited, CN = Sectigo Public Server Authentication Root R46",
       "Not Before: Mar 22 00:00:00 2021 GMT", "Not After : Mar 21 23:59:59 2046 GMT",
       "/usr/share/ca-certificates/mozilla/Sectigo_Public_Server_Authentication_Root_R46.crt"},
  };
  const auto roots = carried_roots();
  ASSERT_EQ(roots.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& want = table[i];
    EXPECT_STREQ(roots[i].name, want.name);
    const QByteArray pem(roots[i].pem);
    const QString text = openssl({"x509", "-noout", "-text"}, pem);
    ASSERT_FALSE(text.isEmpty()) << want.name;
    EXPECT_TRUE(text.contains(want.subject)) << text.toStdString();
    // Self-signed: the issuer is the subject.
    EXPECT_TRUE(text.contains(QString(want.subject).replace("Subject:", "Issuer:"))) << want.name;
    EXPECT_TRUE(text.contains(want.not_before)) << want.name;
    EXPECT_TRUE(text.contains(want.not_after)) << want.name;
    EXPECT_TRUE(text.contains("Public-Key: (4096 bit)")) << want.name;
    EXPECT_TRUE(text.contains("Signature Algorithm: sha384WithRSAEncryption")) << want.name;
    const QString carried = openssl({"x509", "-noout", "-fingerprint", "-sha256"}, pem).trimmed();
    EXPECT_FALSE(carried.isEmpty());
    EXPECT_EQ(carried, fingerprint_of_file(want.debian_copy)) << want.name;
    // PEM lines of 64 characters between the marker lines.
    const auto lines = QString::fromLatin1(pem).trimmed().split('\n');
    EXPECT_EQ(lines.front(), "-----BEGIN CERTIFICATE-----");
    EXPECT_EQ(lines.back(), "-----END CERTIFICATE-----");
    for (int l = 1; l + 2 < lines.size(); ++l) EXPECT_EQ(lines[l].size(), 64) << want.name << " line " << l;
  }
}

TEST(CarriedRoots, TheHttpsClientTrustsBothOnceAdded) {
  const app_core::net::CurlHttpsClient before;
  trust_bundled_roots();
  const app_core::net::CurlHttpsClient after;
  for (const auto& root : carried_roots()) {
    const std::string pem(root.pem);
    EXPECT_GE(after.trust_bundle().size(), before.trust_bundle().size() + pem.size()) << root.name;
    EXPECT_NE(after.trust_bundle().rfind(pem), std::string::npos) << root.name;
  }
  // What the system trusted stays trusted.
  EXPECT_EQ(after.trust_bundle().substr(0, before.trust_bundle().size()), before.trust_bundle());
}

struct RecordingTrust final : TrustContext {
  std::vector<std::string> added;
  std::expected<void, std::string> add_trusted_pem(std::string_view pem) override {
    if (auto checked = check_certificate_pem(pem); !checked) return checked;
    added.emplace_back(pem);
    return {};
  }
};

TEST(CarriedRoots, AnEntryThatCannotBeAddedIsLoggedAndTheWalkGoesOn) {
  const auto roots = carried_roots();
  const CarriedRoot with_bad[] = {
      {"Broken", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"}, roots[0], roots[1]};
  RecordingTrust trust;
  ::testing::internal::CaptureStderr();
  trust_bundled_roots_into(trust, with_bad);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[Orbalen] bundled root Broken not added: not a PEM certificate"), std::string::npos) << log;
  ASSERT_EQ(trust.added.size(), 2u);
  EXPECT_EQ(trust.added[0], roots[0].pem);
  EXPECT_EQ(trust.added[1], roots[1].pem);
}

}  // namespace carried_roots_test
}  // namespace apps::orbalen
