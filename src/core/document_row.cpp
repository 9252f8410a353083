/*
 * Builds a document row (PageResource) from a test's own transfer figures, copying status,
 * connection, TLS, timing, redirect and size fields. Code that expects a page's resource list can
 * then treat a result with no measured page the same way. page_or_document returns the measured
 * page when it has rows; otherwise it returns a page whose only row is this document.
 */
#include "core/document_row.h"

namespace quorvane {

PageResource document_row(const std::string& url, int status_code, const TransferDetails& d) {
    PageResource row;
    row.url = url;
    row.type = ResourceType::document;
    row.status_code = status_code;
    row.http_version = d.http_version;
    row.remote_ip = d.remote_ip;
    row.remote_port = d.remote_port;
    row.reused_connection = d.reused_connection;
    row.connection_closed = d.connection_closed;
    row.tls_version = d.tls_version;
    row.certificate_expiry_unix_s = d.certificate_expiry_unix_s;
    row.dns_ms = d.dns_ms;
    row.connect_ms = d.connect_ms;
    row.tls_ms = d.tls_ms;
    row.wait_ms = d.wait_ms;
    row.download_ms = d.download_ms;
    row.redirect_ms = d.redirect_ms;
    row.redirect_count = d.redirect_count;
    // final_url is set only when at least one redirect happened; otherwise it stays at its
    // default.
    if (d.redirect_count > 0) row.final_url = d.effective_url;
    row.network_bytes = d.network_bytes;
    // Results kept before the decoded size was recorded know it only when
    // nothing was encoded.
    row.decoded_bytes = d.decoded_bytes.value_or(d.content_encoding.empty() ? d.network_bytes : 0);
    row.content_type = d.content_type;
    row.content_encoding = d.content_encoding;
    row.gzip_bytes = d.gzip_bytes;
    row.brotli_bytes = d.brotli_bytes;
    return row;
}

PageResource document_row(const TestResult& result) {
    return document_row(result.url, result.status_code, result.details);
}

PageResult page_or_document(const TestResult& result) {
    // A page with no resources is treated as not measured, so the caller still gets the document's
    // row.
    if (result.page && !result.page->resources.empty()) return *result.page;
    PageResult page;
    page.resources.push_back(document_row(result));
    return page;
}

}  // namespace quorvane
