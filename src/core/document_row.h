#pragma once

// The document's row of a result whose page was not measured (a document
// that is no HTML page, or a test of the document alone), made from the
// result's own figures in the shape the page gives its document's row.

#include "core/records.h"

namespace quorvane {

// The row of the document at `url` from its GET's figures. Its decoded size
// is 0 when those do not know it (a body that could not be decoded).
PageResource document_row(const std::string& url, int status_code, const TransferDetails& details);

// The same from a result; of the response headers a page's row carries, a
// result keeps the content's type and coding alone.
PageResource document_row(const TestResult& result);

// The page's rows, the document first: the measured page, or that row alone.
PageResult page_or_document(const TestResult& result);

}  // namespace quorvane
