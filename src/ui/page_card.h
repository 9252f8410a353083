#pragma once

#include "core/page_records.h"

#include <QString>

class QWidget;

namespace quorvane {

// The "📄 Page" card: what the page loaded with its document (requests,
// weight by type as one bar with a legend, network load time, origins), and
// below them the waterfall of every resource, one row each.
QWidget* make_page_card(const PageResult& page, QWidget* parent);

// One resource's row tooltip (rich text): its whole URL, status, size,
// timing, phases and connection, and the error when it failed.
QString resource_tooltip(const PageResource& resource);

// "850 ms" below a second, "2.35 s" from there.
QString load_time_text(double ms);

}  // namespace quorvane
