// Renders the whole window offscreen in each of its views into PNGs, so a
// change to the window's code can be checked pixel for pixel against the
// pictures of the code before it, and so the README's pictures can be made
// again. Usage: quorvane_render_views OUTPUT_FOLDER [--compare EARLIER_FOLDER]
// With --compare, every picture is also checked pixel for pixel against the
// one of the same name in EARLIER_FOLDER; any difference ends with status 1.
// Writes welcome, loading, loading_chart, cancelled, results, results_tips, results_page
// (the whole page, scrolled or not), results_with_page and page_card (a page's
// resources and their waterfall), audits_card (its first row opened),
// results_long_url, results_unmeasured_404, error and error_long_word, each
// as a .png.

#include "audits/audit_support.h"
#include "graphics/speedometer_widget.h"
#include "graphics/throughput_chart.h"
#include "support/http_responses.h"
#include "support/loopback_server.h"
#include "sample_page.h"
#include "ui/error_view.h"
#include "ui/quorvane_app.h"
#include "ui/window_geometry.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace quorvane;
using namespace std::chrono_literals;
using ui_test::wait_until;

// Everything on screen is fixed, so two renders of the same code match.
TestResult fixed_result(std::vector<std::string> recommendations) {
    SpeedMetrics m;
    m.download_speed_mbps = 48.7;
    m.latency_ms = 23.4;
    m.jitter_ms = 1.8;
    m.page_size_mb = 1.37;
    m.ttfb_ms = 182.6;
    m.dns_time_ms = 12.3;
    m.total_time_ms = 412.9;
    TestResult result("https://www.example.com/", "2026-01-02 03:04:05", "93.184.216.34", 200, m, "B", "#6366F1",
                      "ECS (dcb/7F84)", std::move(recommendations));
    result.status_reason = "OK";
    TransferDetails& d = result.details;
    d.redirect_ms = 31.0;
    d.redirect_count = 2;
    d.dns_ms = 12.3;
    d.connect_ms = 23.1;
    d.tls_ms = 41.7;
    d.wait_ms = 104.4;
    d.download_ms = 200.4;
    d.http_version = "HTTP/2";
    d.remote_ip = "93.184.216.34";
    d.remote_port = 443;
    d.effective_url = "https://www.example.com/";
    d.content_encoding = "br";
    d.network_bytes = 1436549;  // 1.37 MB, as the page size says
    return result;
}

// The sample page with what its audits read: content types, caching headers,
// TLS, the head's blocking files, one script sent uncompressed, and a
// certificate three weeks from its end.
TestResult audited_result() {
    TestResult result = fixed_result({});
    result.page = ui_test::sample_page();
    TransferDetails& d = result.details;
    d.redirect_hops = {{"http://example.com/", 301, 14.2}, {"https://example.com/", 301, 16.8}};
    d.tls_version = "TLSv1.3";
    d.certificate_expiry_unix_s = *audit_support::test_time_unix_s(result.timestamp) + 21 * 86400;
    for (PageResource& r : result.page->resources) {
        if (r.status_code > 0) r.tls_version = "TLSv1.3";
        switch (r.type) {
            case ResourceType::document: r.content_type = "text/html"; break;
            case ResourceType::stylesheet: r.content_type = "text/css"; break;
            case ResourceType::script: r.content_type = "text/javascript"; break;
            case ResourceType::font: r.content_type = "font/woff2"; break;
            default: r.content_type = r.url.ends_with(".svg") ? "image/svg+xml" : "image/webp"; break;
        }
        const bool own = !r.third_party;
        if (r.type != ResourceType::document) r.cache_control = own ? "max-age=31536000, immutable" : "max-age=3600";
        if (r.type == ResourceType::icon) r.cache_control.clear();
        if (r.url.ends_with("main.css") || r.url.ends_with("fonts.css") || r.url.ends_with("vendor.bundle.min.js")) {
            r.render_blocking = true;
        }
        if (r.url.ends_with("app.js")) {
            r.content_encoding.clear();
            r.network_bytes = r.decoded_bytes;
            r.gzip_bytes = 21030;
            r.brotli_bytes = 18210;
        }
    }
    return result;
}

// Opens the fold under `header` as a click would.
void click(QWidget* header) {
    if (header == nullptr) return;
    const QPointF centre(header->width() / 2.0, header->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, header->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, header->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header, &press);
    QApplication::sendEvent(header, &release);
}

class Renderer {
public:
    explicit Renderer(QString folder) : folder_(std::move(folder)) {}

    bool save(QuorvaneApp& app, const char* name) { return save(app.parts().root, name); }

    bool save(QWidget* widget, const char* name) {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        const QImage image = widget ? widget->grab().toImage() : QImage();
        const QString path = QDir(folder_).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path, "PNG")) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        return true;
    }

private:
    QString folder_;
};

bool wait_for_gauge(QuorvaneApp& app) {
    return wait_until([&] {
        const SpeedometerWidget* gauge = app.parts().speedometer;
        return gauge && gauge->target_value() > 0 && !gauge->is_animating();
    });
}

// Same size and the same colour in every pixel (PNG metadata may differ).
bool same_pixels(const QString& path_a, const QString& path_b) {
    const QImage a = QImage(path_a).convertToFormat(QImage::Format_ARGB32);
    const QImage b = QImage(path_b).convertToFormat(QImage::Format_ARGB32);
    if (a.isNull() || b.isNull() || a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<std::size_t>(a.width()) * 4) != 0)
            return false;
    }
    return true;
}

bool compare_folders(const QString& rendered, const QString& earlier) {
    const QStringList names = QDir(rendered).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    bool all_same = !names.isEmpty();
    for (const QString& name : names) {
        const bool same = same_pixels(QDir(rendered).filePath(name), QDir(earlier).filePath(name));
        std::printf("%s %s\n", same ? "same     " : "DIFFERENT", qPrintable(name));
        all_same = all_same && same;
    }
    return all_same;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool compare = argc == 4 && std::strcmp(argv[2], "--compare") == 0;
    if (argc != 2 && !compare) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [--compare EARLIER_FOLDER]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    // An empty history of its own: no comparison beside the grade, and the
    // user's own history untouched.
    QTemporaryDir data_home;
    qputenv("XDG_DATA_HOME", data_home.path().toLocal8Bit());
    QApplication application(argc, argv);
    // A steady text cursor: a blinking one would make two renders differ.
    QApplication::setCursorFlashTime(0);
    if (!QDir().mkpath(QString::fromLocal8Bit(argv[1]))) return 1;
    Renderer renderer(QString::fromLocal8Bit(argv[1]));
    bool ok = true;

    {
        QuorvaneApp app;
        // The offscreen screen is smaller than the window would open on a
        // desktop; the pictures show it at its full size.
        app.parts().root->resize(1100, 750);
        app.parts().root->show();
        ok = renderer.save(app, "welcome") && ok;

        app.display_results(fixed_result({}));
        ok = wait_for_gauge(app) && renderer.save(app, "results") && ok;

        app.display_results(fixed_result({"⚡ Consider upgrading hosting or using a CDN",
                                          "🌍 Use a CDN to reduce global latency",
                                          "🔍 Switch to a faster DNS provider"}));
        ok = wait_for_gauge(app) && renderer.save(app, "results_tips") && ok;
        // The whole results page, also the part below the fold.
        ok = renderer.save(app.parts().root->findChild<QWidget*>(QStringLiteral("results_page")), "results_page") && ok;

        TestResult with_page = fixed_result({});
        with_page.page = ui_test::sample_page();
        app.display_results(with_page);
        ok = wait_for_gauge(app) && ok;
        ok = renderer.save(app.parts().root->findChild<QWidget*>(QStringLiteral("results_page")), "results_with_page") &&
             ok;
        ok = renderer.save(app.parts().root->findChild<QWidget*>(QStringLiteral("page_card")), "page_card") && ok;

        // The grade's explanation, opened.
        if (auto* toggle = app.parts().root->findChild<QToolButton*>(QStringLiteral("grade_details_toggle")))
            toggle->click();
        ok = renderer.save(app, "grade_explained") && ok;

        app.display_results(audited_result());
        ok = wait_for_gauge(app) && ok;
        click(app.parts().root->findChild<QWidget*>(QStringLiteral("audit_row_text-compression")));
        QApplication::processEvents();
        ok = renderer.save(app.parts().root->findChild<QWidget*>(QStringLiteral("audits_card")), "audits_card") && ok;

        TestResult long_url = fixed_result({});
        long_url.url = "https://www.example.com/search?q=" + std::string(303, 'x');
        app.display_results(long_url);
        ok = wait_for_gauge(app) && renderer.save(app, "results_long_url") && ok;

        TestResult not_found = fixed_result({"❗ The server answered 404 Not Found: fix the error before tuning speed"});
        not_found.status_code = 404;
        not_found.status_reason = "Not Found";
        not_found.grade = "F";
        not_found.grade_color = "#EF4444";
        not_found.metrics.latency_measured = false;
        not_found.metrics.latency_ms = 0;
        not_found.metrics.download_measured = false;
        not_found.metrics.download_speed_mbps = 0;
        app.display_results(not_found);
        ok = wait_until([&] { return app.parts().speedometer && !app.parts().speedometer->is_animating(); }) && ok;
        ok = renderer.save(app, "results_unmeasured_404") && ok;

        TestResult missing = fixed_result({"❗ The server answered 404 Not Found: fix the error before tuning speed",
                                           "⚡ Consider upgrading hosting or using a CDN"});
        missing.url = "https://www.example.com/old-page";
        missing.status_code = 404;
        missing.status_reason = "Not Found";
        missing.grade = "F";
        missing.grade_color = "#EF4444";
        app.display_results(missing);
        ok = wait_for_gauge(app) && ok;
        if (auto* toggle = app.parts().root->findChild<QToolButton*>(QStringLiteral("grade_details_toggle")))
            toggle->click();
        ok = renderer.save(app, "not_found") && ok;

        app.show_error(failure_sentence(FailureKind::name_not_found, {}),
                       QStringLiteral("Test failed: Could not resolve host: no-such-host.example"));
        ok = renderer.save(app, "error") && ok;

        const QString host = QStringLiteral("a") + QString(108, QLatin1Char('b')) + QStringLiteral(".example");
        app.show_error(failure_sentence(FailureKind::name_not_found, {}),
                       QStringLiteral("Test failed: Could not resolve host: ") + host);
        ok = renderer.save(app, "error_long_word") && ok;
    }

    {
        // The window as it opens on a 1366 x 768 screen with a panel, after a test.
        const QRect screen(0, 0, 1366, 768);
        const WindowPlacement placed =
            place_window(screen, QRect(0, 0, 1366, 768 - 48), TYPICAL_FRAME_PX, WINDOW_SIZE, MINIMUM_WINDOW_SIZE);
        QuorvaneApp app;
        app.parts().root->resize(placed.size);
        app.parts().root->show();
        app.display_results(fixed_result({"⚡ Consider upgrading hosting or using a CDN",
                                          "🔍 Switch to a faster DNS provider"}));
        ok = wait_for_gauge(app) && renderer.save(app, "results_first_screen") && ok;
    }

    {
        // A development server typed without its scheme answers in plain HTTP.
        const TestEngine plain_answer = [](const std::string&, const ProgressCallback&, std::stop_token,
                                           const SampleCallback&) -> TestResult {
            throw TestFailed("SSL routines::wrong version number", FailureKind::plain_http_answer);
        };
        QuorvaneApp app(plain_answer);
        app.parts().root->resize(1100, 750);
        app.parts().root->show();
        app.parts().url_entry->setText(QStringLiteral("localhost:8080/app"));
        app.start_test();
        ok = wait_until([&] { return !app.test_running(); }) && renderer.save(app, "error_plain_http") && ok;
    }

    {
        // A server that accepts and never answers holds the test in "Connecting".
        test_support::LoopbackServer server(test_support::never_answer());
        test_support::AcceptOnlyListener probes;
        EngineOptions options;
        options.probe_port = probes.port();
        options.probe_pause = 1ms;
        options.request_timeout = 60s;
        options.connect_to = {"localhost:80:127.0.0.1:" + std::to_string(server.port())};
        QuorvaneApp app(test_support::in_process_engine(options));
        app.parts().root->resize(1100, 750);
        app.parts().root->show();
        app.parts().url_entry->setText(QStringLiteral("http://localhost/"));
        app.start_test();
        ok = wait_until([&] { return app.parts().status_label->text() == QStringLiteral("Connecting to server..."); }) && ok;
        // The dots tick every 500 ms; fix them for the picture.
        if (QLabel* label = app.parts().loading_label) label->setText(QStringLiteral("Testing."));
        ok = renderer.save(app, "loading") && ok;

        // The live chart as a download of about 50 Mbps draws it.
        if (ThroughputChart* chart = app.parts().throughput_chart) {
            std::uint64_t bytes = 0;
            for (int i = 1; i <= 150; ++i) {
                const double seconds = i * 0.02;
                bytes += static_cast<std::uint64_t>(125000 * (1.0 + 0.25 * std::sin(i / 9.0)));
                chart->add_sample(bytes, seconds);
            }
            chart->show();
        }
        ok = renderer.save(app, "loading_chart") && ok;

        app.cancel_test();
        ok = renderer.save(app, "cancelled") && ok;
    }
    if (ok && compare) ok = compare_folders(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[3]));
    return ok ? 0 : 1;
}
