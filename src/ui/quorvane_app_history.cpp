// The window's side of the history: the "🕘 History" view and its actions,
// and the history's events that reach the window. Every read is made on the
// history's own thread; its reply comes back through the runner.

#include "ui/quorvane_app.h"

#include "history/history_csv.h"
#include "ui/elided_label.h"
#include "ui/error_view.h"
#include "ui/export_report.h"
#include "ui/history_view.h"

#include <QLabel>
#include <QLineEdit>

namespace quorvane {

namespace {

// Why the history's last read gave nothing to trust ("the history is busy"),
// or nothing when it did.
std::optional<QString> unread_reason(HistoryStore* store, const HistoryReading& how) {
    if (store && !store->last_error()) return std::nullopt;
    if (how.access == HistoryAccess::busy || (store && store->last_error().busy()))
        return QStringLiteral("another program is using the history; try again shortly");
    if (store) return store->last_error().text;
    if (!how.message.isEmpty()) return how.message;
    return QStringLiteral("no history file could be opened");
}

}  // namespace

void QuorvaneApp::show_history() {
    if (test_running_) return;
    HistoryViewActions actions;
    actions.history.read = [this](History::ReadJob job) { history().read(std::move(job)); };
    actions.history.to_ui = [this](std::function<void()> reply) { runner_.post(std::move(reply)); };
    // Opening replaces the view whose table or button asked for it; posted,
    // so they are not deleted inside their own signal.
    actions.open_row = [this](const HistoryRow& row) { runner_.post([this, row] { open_history_row(row); }); };
    actions.delete_rows = [this](const std::vector<std::int64_t>& ids) { history().remove(ids); };
    actions.clear_shown = [this](const QString& url_filter, const HistoryCount& shown) {
        clear_history(url_filter, shown);
    };
    actions.export_rows = [this](const HistoryQuery& query) { export_history(query); };
    actions.back = [this] { runner_.post([this] { leave_history(); }); };
    // show_before_history_ keeps the view shown now, for Back.
    clear_results();
    auto* view = new HistoryView(std::move(actions), results_frame_);
    history_view_ = view;
    add_view(view);
    view->filter_field()->setFocus();
}

void QuorvaneApp::leave_history() {
    if (!history_view_) return;
    // A copy: showing the view sets show_before_history_ anew.
    if (const std::function<void()> show_before = show_before_history_) {
        show_before();
    } else {
        clear_results();
        show_welcome();
    }
    url_entry_->setFocus();
}

void QuorvaneApp::open_history_row(const HistoryRow& row) {
    const unsigned shown = view_serial_;
    history().read([this, shown, id = row.id](HistoryStore* store, const HistoryReading& how) {
        std::optional<HistoryEntry> entry = store ? store->get(id) : std::nullopt;
        std::optional<QString> unread = entry ? std::nullopt : unread_reason(store, how);
        runner_.post([this, shown, entry = std::move(entry), unread = std::move(unread)] {
            if (shown != view_serial_) return;  // the user has moved on meanwhile
            if (unread) {
                status_label_->set_full_text(QStringLiteral("⚠️ The test could not be opened: %1.").arg(*unread));
                return;
            }
            if (!entry) {
                if (history_view_) history_view_->refresh();  // deleted meanwhile, by another window perhaps
                return;
            }
            open_history_entry(*entry);
        });
    });
}

void QuorvaneApp::open_history_entry(const HistoryEntry& entry) {
    // The test opened is the one "Test" runs again.
    url_entry_->setText(QString::fromStdString(entry.url));
    if (entry.result) {
        current_result_ = *entry.result;
        display_results(*current_result_, {entry.tested_at_ms, entry.id});
    } else {
        ErrorActions actions;
        actions.test_again = [this, again = QString::fromStdString(entry.url)] { test_url(again); };
        // Tests kept by the first versions have no sentence of their own.
        show_error(entry.failure_sentence.empty() ? failure_sentence(FailureKind::other, {})
                                                  : QString::fromStdString(entry.failure_sentence),
                   QString::fromStdString(entry.failure_message), actions);
    }
}

void QuorvaneApp::on_history_event(const HistoryEvent& event) {
    switch (event.kind) {
        case HistoryEvent::Kind::stored:
            if (history_view_) history_view_->refresh();
            break;
        case HistoryEvent::Kind::changed:
            if (history_view_) history_view_->refresh();
            if (!event.message.isEmpty()) status_label_->set_full_text(event.message);
            break;
        case HistoryEvent::Kind::moved_aside:
        case HistoryEvent::Kind::not_kept:
        case HistoryEvent::Kind::not_changed:
            status_label_->set_full_text(event.message);
            break;
    }
}

void QuorvaneApp::clear_history(const QString& url_filter, const HistoryCount& shown) {
    // A large history takes seconds to delete; the status line says it is
    // under way until the history reports it done.
    if (url_filter.isEmpty()) {
        if (!dialogs_.question(QStringLiteral("Clear History"),
                               QStringLiteral("Delete every kept test? This cannot be undone.")))
            return;
        status_label_->set_full_text(QStringLiteral("🧹 Deleting every kept test..."));
        history().clear(QStringLiteral("🧹 History cleared."));
        return;
    }
    const QString tests = shown.tests == 1 ? QStringLiteral("1 shown test")
                                           : QStringLiteral("%1 shown tests").arg(shown.tests);
    if (!dialogs_.question(QStringLiteral("Clear History"),
                           QStringLiteral("Delete %1? This cannot be undone.").arg(tests)))
        return;
    status_label_->set_full_text(QStringLiteral("🧹 Deleting %1...").arg(tests));
    history().remove_matching(url_filter, shown.up_to_id, QStringLiteral("🧹 %1 deleted.").arg(tests));
}

void QuorvaneApp::export_history(const HistoryQuery& query) {
    const QString path = ask_save_path({
        QStringLiteral("Export History"),
        {QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*.*)")},
        QStringLiteral("csv"),
    });
    if (path.isEmpty()) return;
    history().read([this, query, path](HistoryStore* store, const HistoryReading& how) {
        const std::vector<HistoryRow> rows = store ? store->page(query, std::nullopt, 0).rows : std::vector<HistoryRow>{};
        // A read that failed is not written as an empty history.
        const std::optional<QString> unread = unread_reason(store, how);
        QByteArray csv = unread ? QByteArray() : history_csv(rows);
        runner_.post([this, path, unread, csv = std::move(csv)] {
            if (unread) {
                dialogs_.warning(QStringLiteral("Export Failed"),
                                 QStringLiteral("The history could not be read, so nothing was saved to:\n") + path +
                                     QStringLiteral("\n\nReason: ") + *unread + QStringLiteral("."));
                return;
            }
            if (const std::optional<QString> failure = save_file(path, csv)) {
                dialogs_.warning(QStringLiteral("Export Failed"), QStringLiteral("The history could not be saved to:\n") +
                                                                      path + QStringLiteral("\n\n") + *failure);
                return;
            }
            dialogs_.information(QStringLiteral("Export Complete"), QStringLiteral("History saved to:\n") + path);
        });
    });
}

}  // namespace quorvane
