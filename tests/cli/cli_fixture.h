#pragma once

// Loopback sites for the command-line tests and the JSON Lines the child prints.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_process.h"
#include "engine/engine_fixture.h"
#include "support/http_responses.h"
#include "support/loopback_server.h"

namespace quorvane::cli_tests {

namespace ts = quorvane::test_support;
using Json = nlohmann::ordered_json;

// A page with a Server header, as the engine tests serve it.
using engine_tests::page;

// One site on a loopback port. The latency probes go to the port of the GET,
// so they reach the same server and close without a request.
struct Site {
    explicit Site(ts::Handler handler) : server(std::move(handler)) {}

    std::string url(const std::string& path = "/") const { return server.base_url() + path; }
    // libcurl answers any name under "localhost" itself, while the guard
    // refuses it to the stand-alone lookup: no address, no probe, yet the GET
    // reaches the server.
    std::string unresolvable_url(const std::string& path = "/") const {
        return "http://nowhere.localhost:" + std::to_string(server.port()) + path;
    }

    ts::LoopbackServer server;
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
