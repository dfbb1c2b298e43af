// The feedback request as python-multipart parses it.
#include <gtest/gtest.h>

#include "app_core/services/feedback_service.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/outside/outside_support.hpp"
#include "base/tests/temp_dir.hpp"
#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace feedback_external {

// One HTTPS request, parsed with python-multipart; the parts go to a file.
constexpr const char* parse_server = R"(
import http.server, io, ssl, sys, multipart
cert, key, port_file, out_file = sys.argv[1:5]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        data = self.rfile.read(int(self.headers["Content-Length"]))
        parts = []
        def on_field(field):
            parts.append("field|%s|%s" % (field.field_name.decode(), (field.value or b"").decode()))
        def on_file(file):
            file.file_object.seek(0)
            parts.append("file|%s|%s|%d" % (file.field_name.decode(), file.file_name.decode(),
                                            len(file.file_object.read())))
        multipart.parse_form({"Content-Type": self.headers["Content-Type"], "Content-Length": str(len(data))},
                             io.BytesIO(data), on_field, on_file)
        with open(out_file, "w", encoding="utf-8") as out:
            out.write(self.path + "\n" + "\n".join(parts) + "\n")
        body = b'{"id": "fb_7"}'
        self.send_response(201)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(port_file + ".tmp", port_file)
server.handle_request()
)";

// The parts as the Python stand-in read them, and the answer.
std::string send(const app_core::services::FeedbackRequest& request, const base::testing::TempDir& dir) {
  const auto folder = dir / "run";
  // The folder is emptied on every call because the wait below takes the mere existence of the
  // port file as the sign that the server is up. Without this, the second send in the test would
  // find the first run's port file and connect to a server that has already finished.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto certificates = test_support::make_test_certificates(folder);
  outside_support::write_file(folder / "server.py", parse_server);
  const auto port_file = folder / "port";
  const auto out_file = folder / "parts";
  // The four paths follow the order of sys.argv[1:5] in the script: certificate, key, port file,
  // parts file. The closing & puts Python in the background, so a result of 0 from system says
  // only that the shell took the command, not that the server started.
  const std::string command = outside_support::python3() + " " + outside_support::quoted(folder / "server.py") + " " +
                              outside_support::quoted(certificates.server_cert) + " " +
                              outside_support::quoted(certificates.server_key) + " " +
                              outside_support::quoted(port_file) + " " + outside_support::quoted(out_file) + " &";
  EXPECT_EQ(std::system(command.c_str()), 0);
  // The script writes the port under a .tmp name and renames it, so a file that exists is also
  // complete. The socket is already listening by then, and a connection made before handle_request
  // runs simply waits in its queue.
  EXPECT_TRUE(app_core::testing::process_events_until([&] { return std::filesystem::exists(port_file); }));
  const std::string origin = "https://127.0.0.1:" + outside_support::read_file(port_file);
  app_core::services::FeedbackService service({origin, {certificates.ca_file.string()}});
  // Two layers come back: the outer one is empty if no answer arrived in time, the inner one holds
  // the id or an error. The failure text below keeps them apart.
  const auto answer = app_core::testing::wait_for(service.submit(request));
  EXPECT_TRUE(answer && *answer && **answer == "fb_7")
      << (answer && !*answer ? answer->error().message : std::string("no answer"));
  // The script closes the parts file before it sends the 201, so after an answer the file can be
  // read without a further wait.
  return outside_support::read_file(out_file);
}

TEST(FeedbackExternal, FieldsInOrderThenTheImages) {
  app_core::testing::ensure_application();
  base::testing::TempDir dir("feedback-external");
  app_core::services::FeedbackRequest request;
  request.app_version = "1.4.0";
  request.captcha = "pass-token";
  request.category = app_core::services::FeedbackCategory::Bug;
  request.content = "It broke: 坏了";
  request.email = "me@example.com";
  request.os_version = "Debian GNU/Linux 12 (bookworm)";
  // Each image covers an edge: a short one, a name with a space, and an empty one, which must
  // still travel as a part of length 0. The lengths 10, 2000 and 0 return as the last column of
  // the file lines.
  request.images = {
      {"a.png", std::vector<std::uint8_t>(10, 1)}, {"b shot.jpg", std::vector<std::uint8_t>(2000, 2)}, {"c.webp", {}}};
  EXPECT_EQ(send(request, dir),
            "/feedback\nfield|email|me@example.com\nfield|category|bug\nfield|content|It broke: "
            "坏了\nfield|app_version|1.4.0\n"
            "field|platform|linux\nfield|os_version|Debian GNU/Linux 12 (bookworm)\nfield|captcha|pass-token\n"
            "file|images|a.png|10\nfile|images|b shot.jpg|2000\nfile|images|c.webp|0\n");
  // An absent version must drop its whole part, not send an empty value, and the remaining fields
  // keep their order. Without images the body must still parse as multipart.
  request.app_version.reset();
  request.images.clear();
  EXPECT_EQ(send(request, dir),
            "/feedback\nfield|email|me@example.com\nfield|category|bug\nfield|content|It broke: 坏了\n"
            "field|platform|linux\nfield|os_version|Debian GNU/Linux 12 (bookworm)\nfield|captcha|pass-token\n");
}

}  // namespace feedback_external
