#include "history/history_details.h"

#include "core/record_json.h"

#include <nlohmann/json.hpp>

namespace quorvane {

namespace {
constexpr const char* RESULT = "result";
constexpr const char* FAILURE_SENTENCE = "failure_sentence";
}  // namespace

std::string entry_details_json(const HistoryEntry& entry) {
    nlohmann::json details = nlohmann::json::object();
    // The engine sends no figure that is not finite, the only thing the
    // description refuses to write; such a result would be kept without it.
    try {
        if (entry.result) details[RESULT] = *entry.result;
    } catch (const std::exception&) {
        details.erase(RESULT);
    }
    if (!entry.failure_sentence.empty()) details[FAILURE_SENTENCE] = entry.failure_sentence;
    // A server's text is not always valid UTF-8; it is kept readable rather
    // than refused with the whole test.
    return details.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool read_entry_details(const std::string& json, HistoryEntry& entry) {
    const nlohmann::json details = nlohmann::json::parse(json, nullptr, false);
    if (!details.is_object()) return false;
    try {
        if (const auto result = details.find(RESULT); result != details.end())
            entry.result = result->get<TestResult>();
        if (const auto sentence = details.find(FAILURE_SENTENCE); sentence != details.end())
            entry.failure_sentence = sentence->get<std::string>();
    } catch (const std::exception&) {  // the JSON library's and the description's refusals
        return false;
    }
    return true;
}

}  // namespace quorvane
