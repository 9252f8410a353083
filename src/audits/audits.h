#pragma once

// Advice backed by what was measured: each audit a pure function of a test's
// records, saying what it found, on which resources, and what fixing it would
// save. The grade and the five tips stay as they are; these stand beside them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace quorvane {

enum class AuditVerdict { passed, to_improve, failed, not_applicable };

// One thing an audit found: the resource (or origin, or site) and its figure.
struct AuditItem {
    std::string url;
    std::string figure;

    friend bool operator==(const AuditItem&, const AuditItem&) = default;
};

struct Audit {
    std::string id;
    std::string title;
    AuditVerdict verdict = AuditVerdict::not_applicable;
    std::string evidence;  // one line with the measured figures
    std::vector<AuditItem> items;
    // What fixing it would save, where that can be estimated: bytes, and the
    // time those bytes take at the throughput measured for their origin.
    std::optional<std::uint64_t> saving_bytes;
    std::optional<double> saving_ms;

    friend bool operator==(const Audit&, const Audit&) = default;
};

// The audits' ids, in the order run_audits returns them.
inline constexpr std::array<std::string_view, 11> AUDIT_IDS{
    "text-compression", "caching",        "redirects",         "server-response-time",
    "protocol",         "tls",            "render-blocking",   "page-weight",
    "broken-resources", "third-parties",  "name-lookups",
};

// "passed", "to_improve", "failed", "not_applicable": the JSON names.
std::string_view verdict_name(AuditVerdict verdict);
// "Passed", "To improve", "Failed", "Not applicable": what is shown.
std::string_view verdict_label(AuditVerdict verdict);

// Every audit, in AUDIT_IDS order.
std::vector<Audit> run_audits(const TestResult& result);

// The audits one by one.
Audit audit_text_compression(const TestResult& result);
Audit audit_caching(const TestResult& result);
Audit audit_redirects(const TestResult& result);
Audit audit_server_response_time(const TestResult& result);
Audit audit_protocol(const TestResult& result);
Audit audit_tls(const TestResult& result);
Audit audit_render_blocking(const TestResult& result);
Audit audit_page_weight(const TestResult& result);
Audit audit_broken_resources(const TestResult& result);
Audit audit_third_parties(const TestResult& result);
Audit audit_name_lookups(const TestResult& result);

// Failed first, then to improve; passed and not applicable audits are left out.
std::vector<const Audit*> audits_to_act_on(const std::vector<Audit>& audits);

// "12 KB (85 ms)", "12 KB", "85 ms"; empty without a saving.
std::string saving_text(const Audit& audit);

}  // namespace quorvane
