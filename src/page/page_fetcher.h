#pragma once

// Inside the engine: everything an HTML document loads, fetched after it on
// the test's own session, as a browser's network would fetch it.

#include <stop_token>
#include <string>

#include "core/http_transfer.h"
#include "core/page_records.h"

namespace quorvane {

// What the document's GET left for the page.
struct PageDocument {
    PageResource row;           // its record, the page's resources[0]
    std::string body;           // as it crossed the network, perhaps cut at the bound
    Clock::time_point started;  // the document's request start: time zero of the page
};

// An HTML document's body is kept up to this size for discovery.
inline constexpr std::size_t PAGE_DOCUMENT_KEEP_LIMIT = 16u * 1024 * 1024;

// The document's record and body, from its finished GET.
PageDocument page_document(const Transfer& transfer, const TransferDetails& details, const std::string& url,
                           int status_code, Clock::time_point started);

// Fetches what the document references, then what its stylesheets do.
// Progress goes from `first_percentage` to just below `end_percentage`, never
// back. Throws TestCancelled once `stop` is requested; a resource that fails
// is recorded with its error and never fails the page.
PageResult fetch_page(HttpSession& session, const EngineOptions& options, PageDocument document,
                      const ProgressCallback& progress, int first_percentage, int end_percentage,
                      std::stop_token stop);

// Whether `resource_host` belongs to another site than `page_host`: their
// registrable domains (the public suffix list's "example.co.uk") differ.
bool is_third_party(const std::string& page_host, const std::string& resource_host);

}  // namespace quorvane
