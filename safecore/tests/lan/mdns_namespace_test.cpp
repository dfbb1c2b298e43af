// mDNS against Debian's avahi and python3-zeroconf in a network namespace of
// its own (no route out): they resolve our announcement with its TXT record,
// and our browse finds what they publish. The outer case sets the namespace
// up with mdns_namespace.sh, which runs the inner cases in it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "base/tests/temp_dir.hpp"
#include "safecore/lan_sync/mdns/mdns_service.hpp"
#include "safecore/tests/lan/lan_test_support.hpp"

namespace mdns_namespace_test {

namespace mdns = safecore::lan_sync::mdns;
using lan_test_support::run;

// Checks our mDNS announcing and browsing against other implementations over real sockets. The
// same program runs twice: the outer case starts a script under unshare and passes it the path of
// this program, and the inner cases run where ORBALEN_MDNS_NAMESPACE is set. Each side skips the
// cases of the other. The outer case judges the inner run by its exit status and by the summary
// that gtest prints.
const std::string our_fp(64, 'c');
const std::string avahi_fp(64, 'a');
const std::string zeroconf_fp(64, 'b');

// The presence of the variable decides, not its value.
bool inside() { return std::getenv("ORBALEN_MDNS_NAMESPACE") != nullptr; }

// readlink adds no terminating zero, so the string is built from the returned length. A failure
// gives an empty path.
std::string self_path() {
  char buffer[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

TEST(MdnsNamespace, AvahiAndZeroconfInAPrivateNetwork) {
  if (inside()) GTEST_SKIP() << "the inner cases run here";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for unshare";
  // Missing programs fail the test, while missing rights skip it, so an incomplete setup does not
  // go unnoticed.
  if (run("command -v avahi-daemon avahi-browse avahi-publish dbus-daemon >/dev/null").status != 0 ||
      run("/usr/bin/python3 -c 'import zeroconf' 2>/dev/null").status != 0)
    GTEST_FAIL() << "avahi-daemon, avahi-utils, dbus or python3-zeroconf missing: run scripts/setup";
  // Tries the namespaces on a command that does nothing, since even root may be refused them, for
  // example in a container.
  if (run("unshare -m -n true 2>/dev/null").status != 0) GTEST_SKIP() << "namespaces are not permitted here";
  base::testing::TempDir work{"mdns-namespace"};
  const std::string script =
      (std::filesystem::path(ORBALEN_SOURCE_DIR) / "safecore/tests/lan/mdns_namespace.sh").string();
  // The script gets this program's path and a work folder. 2>&1 brings the inner messages into the
  // text shown on failure.
  const auto result = run("unshare -m -n sh " + script + " " + self_path() + " " + work.path().string() + " 2>&1");
  EXPECT_EQ(result.status, 0) << result.output;
  // A zero status could also come from a run that skipped its cases, so the count is checked too.
  // It is one for each MdnsInNamespace case and has to change when such a case is added or
  // removed.
  EXPECT_NE(result.output.find("[  PASSED  ] 3 tests"), std::string::npos) << result.output;
}

TEST(MdnsInNamespace, AvahiBrowseResolvesOurAnnouncement) {
  if (!inside()) GTEST_SKIP() << "runs in the namespace only";
  auto advertised = mdns::advertise_mdns("Anna Desk", "192.168.77.2", 4321, our_fp);
  ASSERT_TRUE(advertised) << advertised.error();
  // -r resolves the services, -p prints fields separated by semicolons and -t ends after the
  // present list; timeout stops a hanging run after 20 seconds.
  const auto browsed = run("timeout 20 avahi-browse -rpt _orbalen-sync._tcp 2>&1");
  bool resolved = false;
  // Resolved services are the entries that begin with "=;". Stepping on by 2 moves past the mark
  // just handled, so the search cannot find it again.
  for (std::size_t at = 0; (at = browsed.output.find("=;", at)) != std::string::npos; at += 2) {
    const std::string line = browsed.output.substr(at, browsed.output.find('\n', at) - at);
    // avahi writes the blank in the instance name as \032, while the host name has a hyphen in its
    // place.
    if (line.find(";IPv4;Anna\\032Desk;_orbalen-sync._tcp;local;Anna-Desk.local;192.168.77.2;4321;") ==
        std::string::npos)
      continue;
    resolved = line.find("\"fp=" + our_fp + "\"") != std::string::npos &&
               line.find("\"name=Anna Desk\"") != std::string::npos && line.find("\"v=1\"") != std::string::npos;
  }
  EXPECT_TRUE(resolved) << browsed.output;
}

TEST(MdnsInNamespace, ZeroconfResolvesOurAnnouncement) {
  if (!inside()) GTEST_SKIP() << "runs in the namespace only";
  auto advertised = mdns::advertise_mdns("Anna Desk", "192.168.77.2", 4321, our_fp);
  ASSERT_TRUE(advertised) << advertised.error();
  // Asks for the instance by its full name, without browsing first, and waits up to 5000 ms. If
  // nothing is resolved, the Python error arrives in the output through 2>&1 and shows up in the
  // comparison below.
  const auto resolved = run(
      "timeout 20 /usr/bin/python3 -c \"\n"
      "from zeroconf import Zeroconf\n"
      "zc = Zeroconf(interfaces=['192.168.77.2'])\n"
      "info = zc.get_service_info('_orbalen-sync._tcp.local.', 'Anna Desk._orbalen-sync._tcp.local.', 5000)\n"
      "print(info.parsed_addresses(), info.port, info.properties[b'fp'].decode(), info.properties[b'name'].decode())\n"
      "zc.close()\n\" 2>&1");
  EXPECT_EQ(resolved.output, "['192.168.77.2'] 4321 " + our_fp + " Anna Desk\n");
}

TEST(MdnsInNamespace, OurBrowseFindsAvahiAndZeroconfServices) {
  if (!inside()) GTEST_SKIP() << "runs in the namespace only";
  base::testing::TempDir work{"mdns-publishers"};
  // Each publisher adds its process id as a line. The Avahi Peer one is started first, and the
  // removal step below relies on its being the first line.
  const std::string pids = (work.path() / "pids").string();
  // Two avahi services (one without "fp") and one from python-zeroconf.
  // Each publisher says when its name is established (probed and
  // announced): avahi-publish on its output, the zeroconf one in a file.
  const std::string avahi_out = (work.path() / "avahi-peer.out").string();
  const std::string no_fp_out = (work.path() / "no-fp.out").string();
  const std::string zc_out = (work.path() / "zc-peer.out").string();
  // The command goes to the background with its output sent to a file. If it kept the pipe of
  // run(), that call would go on reading until the publisher ended.
  run("(avahi-publish -s 'Avahi Peer' _orbalen-sync._tcp 5001 v=1 fp=" + avahi_fp + " name=AvahiPeer >" + avahi_out +
      " 2>&1 & echo $! >> " + pids + ")");
  run("(avahi-publish -s 'No Fp' _orbalen-sync._tcp 5003 v=1 name=NoFp >" + no_fp_out + " 2>&1 & echo $! >> " + pids +
      ")");
  // The file is written after register_service has returned, and the sleep then keeps the service
  // registered for the browses below.
  run("(timeout 30 /usr/bin/python3 -c \"\n"
      "import socket, time\n"
      "from zeroconf import Zeroconf, ServiceInfo\n"
      "zc = Zeroconf(interfaces=['192.168.77.2'])\n"
      "zc.register_service(ServiceInfo('_orbalen-sync._tcp.local.', 'Zc Peer._orbalen-sync._tcp.local.', port=5002,\n"
      "    properties={'v': '1', 'fp': '" +
      zeroconf_fp +
      "', 'name': 'ZcPeer'}, server='zc-host.local.', addresses=[socket.inet_aton('192.168.77.2')]))\n"
      "open('" +
      zc_out +
      "', 'w').write('Established')\n"
      "time.sleep(30)\n\" >/dev/null 2>&1 & echo $! >> " +
      pids + ")");
  const auto established = [](const std::string& file) {
    return run("grep -q Established " + file + " 2>/dev/null").status == 0;
  };
  // Polls up to 200 times with pauses of 50 ms, about ten seconds plus the time of the checks, and
  // stops once the three publishers are ready.
  for (int i = 0; i < 200 && !(established(avahi_out) && established(no_fp_out) && established(zc_out)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(established(avahi_out) && established(no_fp_out) && established(zc_out))
      << run("cat " + avahi_out + " " + no_fp_out).output;

  auto found = mdns::discover_peers(std::chrono::seconds(3));
  ASSERT_TRUE(found) << found.error().text;
  // The names come from the TXT member "name", so it is AvahiPeer and not the instance name "Avahi
  // Peer". The service without a fingerprint is absent.
  std::vector<mdns::DiscoveredPeer> expected{{"AvahiPeer", "192.168.77.2", avahi_fp, 5001},
                                             {"ZcPeer", "192.168.77.2", zeroconf_fp, 5002}};
  EXPECT_EQ(*found, expected);

  // The avahi service leaves during a browse: its goodbye drops it.
  auto later = std::async(std::launch::async, [] { return mdns::discover_peers(std::chrono::seconds(4)); });
  // Gives the four-second browse time to hear the service first, so that the kill tests a removal
  // and not a service that was never seen.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::string first_pid = lan_test_support::trim(run("head -n1 " + pids).output);
  run("kill " + first_pid);
  auto after = later.get();
  ASSERT_TRUE(after) << after.error().text;
  EXPECT_EQ(*after, std::vector<mdns::DiscoveredPeer>{expected[1]});
  // Ends the remaining publishers. The first process was already told to stop, so a complaint from
  // kill about it is discarded.
  run("kill $(cat " + pids + ") 2>/dev/null");
}

}  // namespace mdns_namespace_test
