#pragma once

// Loopback sites for the command-line tests: a page server on "localhost"
// port 80 and a probe listener on its port 443, both reached through the
// child's port map, and the JSON Lines the child prints.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_process.h"
#include "support/http_responses.h"
#include "support/loopback_server.h"

namespace quorvane::cli_tests {

namespace ts = quorvane::test_support;
using Json = nlohmann::ordered_json;

inline ts::Response page(std::string body, std::string server = "QuorvaneLoopback/1.0") {
    ts::Response response;
    if (!server.empty()) response.header("Server", std::move(server));
    response.header("Content-Type", "text/html");
    response.body = std::move(body);
    return response;
}

// One site: "http://localhost/..." reaches `server`, and the latency probes
// on port 443 reach `probes` (or a refusing port).
struct Site {
    explicit Site(ts::Handler handler, bool probes_succeed = true)
        : server(std::move(handler)), probes(probes_succeed ? std::make_unique<ts::AcceptOnlyListener>() : nullptr) {}

    std::string url(const std::string& path = "/") const { return "http://localhost" + path; }
    // The same page under a URL that names the port: its host part
    // "localhost:PORT" cannot be looked up or probed.
    std::string url_with_port(const std::string& path = "/") const { return server.base_url() + path; }
    int probe_port() const { return probes ? probes->port() : refusing.port(); }

    CliSetup setup() const {
        CliSetup setup;
        setup.port_map = "80:" + std::to_string(server.port()) + ",443:" + std::to_string(probe_port());
        return setup;
    }

    ts::LoopbackServer server;
    std::unique_ptr<ts::AcceptOnlyListener> probes;
    ts::RefusingPort refusing;
};

// Every line of stdout parsed; a test fails on a line that is not JSON.
inline std::vector<Json> json_lines(const CliResult& result) {
    std::vector<Json> parsed;
    EXPECT_TRUE(result.out.empty() || result.out.back() == '\n') << "stdout ends inside a line";
    for (const auto& line : lines_of(result.out)) {
        try {
            parsed.push_back(Json::parse(line));
        } catch (const nlohmann::json::exception& error) {
            ADD_FAILURE() << "not a JSON line: " << line << " (" << error.what() << ")";
        }
    }
    return parsed;
}

inline std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// Context for a failed expectation about a child.
inline std::string describe(const CliResult& result) {
    return "exit " + std::to_string(result.exit_status) + (result.killed_for_hanging ? " (killed: hung)" : "") +
           "\n--- stdout\n" + result.out + "--- stderr\n" + result.err;
}

}  // namespace quorvane::cli_tests
