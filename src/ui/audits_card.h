#pragma once

#include <vector>

#include "audits/audits.h"

class QWidget;

namespace quorvane {

// The "🔎 Audits" card: the failed audits, then those to improve, each a row
// in its verdict's colour with its title, evidence and saving that opens to
// its items; the passed (and not applicable) audits folded under one line.
// Object names: "audits_card", "audit_row_<id>" and "audit_items_<id>" for
// each listed audit, "audits_passed" and "audits_passed_list" for the fold.
QWidget* make_audits_card(const std::vector<Audit>& audits, QWidget* parent);

}  // namespace quorvane
