#pragma once

// An audit's JSON form, one for every writer that carries audits (the command
// line's JSON Lines, the HAR), so the members are named once. A template on
// the JSON type, as the writers differ in whether members keep their order.

#include <string>
#include <utility>

#include "audits/audits.h"

namespace quorvane {

template <typename Json>
Json audit_json(const Audit& audit) {
    Json items = Json::array();
    for (const auto& item : audit.items) items.push_back(Json{{"url", item.url}, {"figure", item.figure}});
    return Json{{"id", audit.id},
                {"title", audit.title},
                {"verdict", std::string(verdict_name(audit.verdict))},
                {"evidence", audit.evidence},
                {"items", std::move(items)},
                {"saving_bytes", audit.saving_bytes ? Json(*audit.saving_bytes) : Json(nullptr)},
                {"saving_ms", audit.saving_ms ? Json(*audit.saving_ms) : Json(nullptr)}};
}

}  // namespace quorvane
