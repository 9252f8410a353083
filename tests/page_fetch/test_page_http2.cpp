// A page served over HTTP/2 (nghttpd, with TLS and ALPN as a browser needs):
// its resources share the document's one connection.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "core/speed_tester.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

extern char** environ;

namespace quorvane::page_tests {
namespace {

namespace fs = std::filesystem;
namespace ts = quorvane::test_support;
using namespace std::chrono_literals;

// Binds a loopback TCP socket to port 0 (sin_port stays zero in the value-initialised address) so
// the kernel picks a free port, reads the number back with getsockname, and closes the socket so
// nghttpd can bind that port itself.
int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A completed connect means a listener accepted on the loopback port; each call opens and closes a
// bare connection that carries no request.
bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// Comes from the QUORVANE_NGHTTPD build macro; the test takes an empty string to mean nghttpd is
// absent and skips.
std::string nghttpd_path() { return QUORVANE_NGHTTPD; }

// nghttpd serving a folder on 127.0.0.1, its verbose log kept to count the
// connections (sessions) it served.
class Nghttpd {
public:
    // Makes a private temporary folder (mkdtemp fills in the XXXXXX) holding the www document root
    // and a mime.types file for content types, then starts nghttpd on a freshly picked port with
    // the shared test key and certificate.
    explicit Nghttpd(const std::string& program) {
        std::string folder_template = (fs::temp_directory_path() / "quorvane-h2-XXXXXX").string();
        folder_ = mkdtemp(folder_template.data());
        fs::create_directory(folder_ / "www");
        std::ofstream(folder_ / "mime.types") << "text/html html\ntext/css css\nimage/png png\n"
                                                  "application/javascript js\n";
        port_ = free_port();
        const ts::TlsIdentity& identity = ts::TestCertificates::shared().server();
        const std::string log = (folder_ / "log").string();
        const std::string www = (folder_ / "www").string();
        const std::string mime = "--mime-types-file=" + (folder_ / "mime.types").string();
        const std::string port = std::to_string(port_);
        std::vector<std::string> args = {program, "-v", "-a", "127.0.0.1", "-d", www, mime, port,
                                         identity.key_file, identity.cert_file};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // nghttpd's standard output goes to the log file and standard error is joined to it, so
        // connections() reads everything the server prints.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        // posix_spawn does not search PATH, so program must be a path; on failure pid_ becomes -1
        // and running() reports false.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Waits in 20 ms steps, for at most 5 s, until the port accepts; the loop ends at once
        // when the spawn failed.
        for (auto waited = 0ms; pid_ > 0 && waited < 5s && !accepts(port_); waited += 20ms) {
            std::this_thread::sleep_for(20ms);
        }
    }
    // SIGTERM first, then waitpid to reap the child, so the server has stopped before its log and
    // document root are deleted.
    ~Nghttpd() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(folder_);
    }
    Nghttpd(const Nghttpd&) = delete;
    Nghttpd& operator=(const Nghttpd&) = delete;

    bool running() const { return pid_ > 0 && accepts(port_); }
    int port() const { return port_; }
    void file(const std::string& name, const std::string& content) { std::ofstream(folder_ / "www" / name) << content; }

    // Distinct sessions in the log that carried a request: one per HTTP/2
    // connection (the readiness checks' bare connects carry none).
    int connections() const {
        std::ifstream in(folder_ / "log");
        std::set<std::string> ids;
        // Matches lines such as "[id=1] ... recv HEADERS frame"; the set keeps each session id
        // once, however many streams that session carried.
        const std::regex request(R"(^\[id=(\d+)\].*recv HEADERS frame)");
        std::smatch match;
        for (std::string line; std::getline(in, line);) {
            if (std::regex_search(line, match, request)) ids.insert(match[1]);
        }
        return static_cast<int>(ids.size());
    }

private:
    fs::path folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

TEST(PageOverHttp2, ResourcesMultiplexOnTheDocumentsConnection) {
    const std::string program = nghttpd_path();
    if (program.empty()) GTEST_SKIP() << "nghttpd (nghttp2-server) is not installed";
    Nghttpd server(program);
    ASSERT_TRUE(server.running());
    std::string html = "<!doctype html><html><head><link rel=stylesheet href=\"/site.css\">"
                       "<script src=\"/app.js\"></script></head><body>";
    for (int i = 0; i < 20; ++i) {
        html += "<img src=\"/" + std::to_string(i) + ".png\">";
        // Image i holds 4000 + i bytes, so each image has its own size and a resource read at the
        // wrong index shows.
        server.file(std::to_string(i) + ".png", std::string(4000 + i, 'p'));
    }
    server.file("index.html", html + "</body></html>");
    server.file("site.css", "body { color: #333 }");
    server.file("app.js", "run();");

    // The engine's probes go to a local accept-only listener rather than to nghttpd, and the CA
    // file lets the engine verify the test server's certificate.
    ts::AcceptOnlyListener probes;
    EngineOptions options;
    options.probe_port = probes.port();
    options.probe_pause = 1ms;
    options.ca_file = ts::TestCertificates::shared().ca_file();
    SpeedTester tester(options);
    const std::string origin = "https://localhost:" + std::to_string(server.port());
    const TestResult result = tester.run_test(origin + "/index.html");
    ASSERT_TRUE(result.page.has_value());
    const PageResult& page = *result.page;
    // The document, one stylesheet, one script and 20 images: 23 resources in all.
    ASSERT_EQ(page.resources.size(), 23u);
    for (const PageResource& resource : page.resources) {
        SCOPED_TRACE(resource.url);
        EXPECT_EQ(resource.status_code, 200);
        EXPECT_EQ(resource.http_version, "HTTP/2");
        EXPECT_EQ(resource.tls_version, "TLSv1.3");
        // Resource 0 is the document, which opens the connection; every later resource must report
        // reusing it.
        if (&resource != &page.resources[0]) {
            EXPECT_TRUE(resource.reused_connection);
        }
    }
    // Order is document, stylesheet, script, then the images, so index 5 is image 2: 4000 + 2 =
    // 4002 bytes.
    EXPECT_EQ(page.resources[5].network_bytes, 4002u);  // the third image
    EXPECT_EQ(page.connections, 1);
    // The engine's own count and the server's session count must agree on a single connection.
    EXPECT_EQ(server.connections(), 1);
}

}  // namespace
}  // namespace quorvane::page_tests
