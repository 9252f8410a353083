// The program as main builds it, against a loopback server that holds the
// test in one phase; once the phase is reached it prints "closing", closes
// the window as a user would and must then end on its own with status 0.
// Usage: quorvane_close_harness PHASE (lookup, probes, waiting_for_headers, download).

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fault_phases.h"
#include "ui/primary_button.h"
#include "ui/quorvane_app.h"

int main(int argc, char* argv[]) {
    using namespace quorvane;
    fault_phases::Phase phase{};
    if (argc != 2 || !fault_phases::parse_phase(argv[1], phase)) {
        std::fprintf(stderr, "usage: %s lookup|probes|waiting_for_headers|download\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QApplication application(argc, argv);
    // Declared before the app, so the servers outlive it as the network does.
    fault_phases::PhaseSetup setup(phase);
    QuorvaneApp app(test_support::in_process_engine(setup.options));
    app.parts().url_entry->setText(setup.url);

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!setup.reached(app)) return;
        watch.stop();
        std::printf("closing\n");
        std::fflush(stdout);
        app.parts().root->close();
    });
    // Should the phase never come, end with a status the test reports.
    QTimer::singleShot(30000, [] { std::_Exit(3); });
    QTimer::singleShot(0, [&] {
        app.parts().test_btn->click();
        watch.start(10);
    });
    return app.run();
}
