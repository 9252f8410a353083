// The window's side of the history: the "🕘 History" view and its actions,
// and the writer's events that reach the window.

#include "ui/quorvane_app.h"

#include "history/history_csv.h"
#include "ui/error_view.h"
#include "ui/export_report.h"
#include "ui/history_view.h"

#include <QLabel>
#include <QLineEdit>

namespace quorvane {

void QuorvaneApp::show_history() {
    if (test_running_) return;
    HistoryViewActions actions;
    actions.list_rows = [this](const QString& url_filter) { return history().list(url_filter); };
    // Opening replaces the view whose table or button asked for it; posted,
    // so they are not deleted inside their own signal.
    actions.open_row = [this](const HistoryRow& row) { runner_.post([this, row] { open_history_row(row); }); };
    actions.delete_rows = [this](const std::vector<std::int64_t>& ids) { history().remove(ids); };
    actions.clear_all = [this] { clear_history(); };
    actions.export_rows = [this](const std::vector<HistoryRow>& rows) { export_history(rows); };
    clear_results();
    auto* view = new HistoryView(std::move(actions), results_frame_);
    history_view_ = view;
    add_view(view);
    view->filter_field()->setFocus();
}

void QuorvaneApp::open_history_row(const HistoryRow& row) {
    const std::optional<HistoryEntry> entry = history().get(row.id);
    if (!entry) {
        if (history_view_) history_view_->refresh();  // deleted meanwhile, by another window perhaps
        return;
    }
    if (entry->result) {
        current_result_ = *entry->result;
        display_results(*current_result_, {entry->tested_at_ms, entry->id});
    } else {
        // Tests kept by the first versions have no sentence of their own.
        show_error(entry->failure_sentence.empty() ? failure_sentence(FailureKind::other, {})
                                                   : QString::fromStdString(entry->failure_sentence),
                   QString::fromStdString(entry->failure_message));
    }
}

void QuorvaneApp::on_history_event(const HistoryEvent& event) {
    switch (event.kind) {
        case HistoryEvent::Kind::stored:
        case HistoryEvent::Kind::changed:
            if (history_view_) history_view_->refresh();
            break;
        case HistoryEvent::Kind::moved_aside:
        case HistoryEvent::Kind::not_kept:
        case HistoryEvent::Kind::not_changed:
            status_label_->setText(event.message);
            break;
    }
}

void QuorvaneApp::clear_history() {
    if (dialogs_.question(QStringLiteral("Clear History"),
                          QStringLiteral("Delete every kept test? This cannot be undone.")))
        history().clear();
}

void QuorvaneApp::export_history(const std::vector<HistoryRow>& rows) {
    const QString path = ask_save_path({
        QStringLiteral("Export History"),
        {QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*.*)")},
        QStringLiteral("csv"),
    });
    if (path.isEmpty()) return;
    if (const std::optional<QString> failure = save_file(path, history_csv(rows))) {
        dialogs_.warning(QStringLiteral("Export Failed"), QStringLiteral("The history could not be saved to:\n") + path +
                                                              QStringLiteral("\n\n") + *failure);
        return;
    }
    dialogs_.information(QStringLiteral("Export Complete"), QStringLiteral("History saved to:\n") + path);
}

}  // namespace quorvane
