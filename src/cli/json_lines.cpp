/*
 * Builds the --json objects from the engine's described form of a result, reshaping members
 * through the RESULT_LINE table and adding the figures from figures_of, the page's derived figures
 * and the audits. Json is ordered, so members appear in the order they are inserted, and the table
 * and the helpers fix that order. outcome_json either returns one run's object as it is or wraps
 * all runs with spreads from summarize. json_line turns any of these objects into one output line.
 */
#include "cli/json_lines.h"

#include <cmath>

#include "audits/audit_json.h"
#include "audits/audits.h"
#include "core/page_figures.h"
#include "core/record_json.h"

namespace quorvane::cli {

namespace {

Json number_or_null(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

// Counts stay integers in the output.
Json count_or_null(const std::optional<double>& value) {
    if (!value) return nullptr;
    // Whole values under 9e15, which is below 2^53, convert to long long exactly, so 1572864.0
    // prints as 1572864. Any other value stays a double.
    if (std::trunc(*value) == *value && std::abs(*value) < 9e15) return static_cast<long long>(*value);
    return *value;
}

Json figure_json(Figure figure, const std::optional<double>& value) {
    // Only page_bytes and redirects are counts; every other figure is written as a double or null.
    return figure == Figure::page_bytes || figure == Figure::redirects ? count_or_null(value) : number_or_null(value);
}

// The top-level figures, then "timeline" with the phases: the same shape for
// one result and for the median, min and max of many.
template <typename ValueOf>
void put_figures(Json& object, ValueOf value_of_figure) {
    // Relies on the enum listing all phases from FIRST_PHASE on: figures before it go at the top
    // level, and timeline_json takes the rest.
    for (std::size_t i = 0; i < static_cast<std::size_t>(FIRST_PHASE); ++i) {
        const auto figure = static_cast<Figure>(i);
        object[std::string(json_name(figure))] = figure_json(figure, value_of_figure(figure));
    }
}

template <typename ValueOf>
Json timeline_json(ValueOf value_of_figure) {
    Json timeline = Json::object();
    for (std::size_t i = static_cast<std::size_t>(FIRST_PHASE); i < FIGURE_COUNT; ++i) {
        const auto figure = static_cast<Figure>(i);
        timeline[std::string(json_name(figure))] = figure_json(figure, value_of_figure(figure));
    }
    return timeline;
}

// `part` chooses median, min or max, and a figure with no spread is null in all three objects. A
// TOO_QUICK_TO_TIME maximum is infinite, which nlohmann writes as null.
Json spread_json(const FigureSpreads& spreads, double Spread::*part) {
    const auto value = [&](Figure figure) -> std::optional<double> {
        const auto& spread = spreads[static_cast<std::size_t>(figure)];
        if (!spread) return std::nullopt;
        return (*spread).*part;
    };
    Json object = Json::object();
    put_figures(object, value);
    object["timeline"] = timeline_json(value);
    return object;
}

// A result's line: members of its described form (core/record_json.h) under
// the names scripts know, with the figures and phases in their places. An
// empty text or a 0 that means "none" is written as null.
struct LineMember {
    enum Kind { from_record, figures, timeline } kind = from_record;
    std::string_view line = {};  // where in the line
    std::string_view from = {};  // where in the described result
    bool blank_is_null = false;
};

// Sets the output order, since each entry's members are inserted in turn. `figures` puts every
// top-level figure at its place, and `timeline` puts the phases at its place. Pointers such as
// /remote/ip create the nested object on first use.
constexpr LineMember RESULT_LINE[] = {
    {LineMember::from_record, "/url", "/url"},
    {LineMember::from_record, "/timestamp", "/timestamp"},
    {LineMember::from_record, "/status_code", "/status_code"},
    {LineMember::from_record, "/http_version", "/details/http_version", true},
    {LineMember::from_record, "/ip_address", "/ip_address"},
    {LineMember::from_record, "/grade", "/grade"},
    {LineMember::figures},
    {LineMember::from_record, "/server", "/server_info"},
    {LineMember::from_record, "/recommendations", "/recommendations"},
    {LineMember::timeline},
    {LineMember::from_record, "/remote/ip", "/details/remote_ip", true},
    {LineMember::from_record, "/remote/port", "/details/remote_port", true},
    {LineMember::from_record, "/effective_url", "/details/effective_url", true},
    {LineMember::from_record, "/reused_connection", "/details/reused_connection"},
    {LineMember::from_record, "/content_encoding", "/details/content_encoding", true},
};

// The page: its figures, derived from its records, then the records' own
// described form (`records`) beside them.
Json page_json(const PageResult& page, const Json& records) {
    const PageFigures figures = page_figures(page);
    Json by_type = Json::object();
    for (ResourceType type : ALL_RESOURCE_TYPES) {
        const TypeFigures& part = figures.of(type);
        by_type[std::string(resource_type_name(type))] = Json{
            {"requests", part.requests}, {"network_bytes", part.network_bytes}, {"decoded_bytes", part.decoded_bytes}};
    }
    Json object = Json::object();
    object["requests"] = figures.requests;
    object["network_bytes"] = figures.network_bytes;
    object["decoded_bytes"] = figures.decoded_bytes;
    object["by_type"] = std::move(by_type);
    object["origins"] = figures.origins;
    object["connections"] = figures.connections;
    object["failed_requests"] = figures.failed_requests;
    object["third_party_requests"] = figures.third_party_requests;
    object["network_load_ms"] = figures.network_load_ms;
    for (const auto& [name, value] : records.items()) {
        // Every other member of the records' described form is copied after the derived figures
        // and replaces the value of any member with the same name. network_load_ms and connections
        // keep the values from page_figures.
        if (name != "network_load_ms" && name != "connections") object[name] = value;
    }
    return object;
}

Json run_json(const RunOutcome& run) {
    if (const auto* result = std::get_if<TestResult>(&run)) return result_json(*result);
    return failure_json(std::get<TestFailure>(run));
}

}  // namespace

Json result_json(const TestResult& result) {
    const FigureValues figures = figures_of(result);
    const auto value = [&](Figure figure) { return value_of(figures, figure); };
    const Json described = record_to_json<Json>(result);

    Json object = Json::object();
    for (const LineMember& member : RESULT_LINE) {
        switch (member.kind) {
            case LineMember::figures: put_figures(object, value); break;
            case LineMember::timeline: object["timeline"] = timeline_json(value); break;
            case LineMember::from_record: {
                const Json& from = described.at(Json::json_pointer(std::string(member.from)));
                // Blank means an empty string or the number 0, and only entries marked
                // blank_is_null turn it into null. A remote_port of 0 becomes null, while a
                // status_code of 0 is kept.
                const bool blank = (from.is_string() && from.get_ref<const std::string&>().empty()) ||
                                   (from.is_number() && from == 0);
                object[Json::json_pointer(std::string(member.line))] =
                    member.blank_is_null && blank ? Json(nullptr) : from;
                break;
            }
        }
    }
    // A result without a page still gets a "page" member, as null, so every line has the same
    // members.
    object["page"] = result.page ? page_json(*result.page, described.at("page")) : Json(nullptr);
    Json audits = Json::array();
    for (const auto& audit : run_audits(result)) audits.push_back(audit_json<Json>(audit));
    object["audits"] = std::move(audits);
    return object;
}

Json failure_json(const TestFailure& failure) {
    return Json{{"url", failure.url}, {"timestamp", failure.timestamp}, {"error", failure.error}};
}

Json outcome_json(const UrlOutcome& outcome) {
    // A single requested run that produced exactly one outcome is written in the plain shape. Any
    // other case, including repeated runs or no runs at all, gets the wrapper object.
    if (outcome.runs_asked == 1 && outcome.runs.size() == 1) return run_json(outcome.runs.front());

    Json samples = Json::array();
    for (const auto& run : outcome.runs) samples.push_back(run_json(run));
    const Json& first = samples.empty() ? Json() : samples.front();

    Json object = Json::object();
    // With no samples, url and timestamp fall back to the URL given on the command line and the
    // current time.
    object["url"] = first.is_object() ? first.at("url") : Json(outcome.url);
    object["timestamp"] = first.is_object() ? first.at("timestamp") : Json(local_timestamp());
    // Reports the number of runs asked for, which can differ from the number of samples.
    object["runs"] = outcome.runs_asked;
    // Spreads, grade and advice appear only when some run succeeded. Otherwise the last failure's
    // message becomes the error, and with no run at all neither is written.
    if (const auto summary = summarize(outcome)) {
        object["grade"] = summary->grade;
        object["recommendations"] = summary->recommendations;
        object["median"] = spread_json(summary->spreads, &Spread::median);
        object["min"] = spread_json(summary->spreads, &Spread::min);
        object["max"] = spread_json(summary->spreads, &Spread::max);
    } else if (const auto* failure = outcome.last_failure()) {
        object["error"] = failure->error;
    }
    object["samples"] = std::move(samples);
    return object;
}

std::string json_line(const Json& object) {
    // A compact dump with no ASCII escaping; the replace handler swaps invalid UTF-8 bytes for
    // U+FFFD instead of letting dump throw.
    std::string line = object.dump(-1, ' ', false, Json::error_handler_t::replace);
    line += '\n';
    return line;
}

}  // namespace quorvane::cli
