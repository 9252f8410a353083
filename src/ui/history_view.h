#pragma once

#include <QScrollArea>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/history_view_model.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class QVBoxLayout;

namespace quorvane {

class PrimaryButton;

// `text` shortened at its end to `width` by whole words, with "…"; a first
// word longer than the width is cut where it must be.
QString elide_words(const QString& text, const QFontMetrics& metrics, int width);

// Draws a cell shortened by elide_words; its tooltip holds the whole text.
class WordElideDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text a cell draws for `index` in `option`'s rectangle.
    QString shown_text(QStyleOptionViewItem option, const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// What the history view asks of the window.
struct HistoryViewActions {
    HistoryAccessor history;
    std::function<void(const HistoryRow& row)> open_row;
    std::function<void(const std::vector<std::int64_t>& ids)> delete_rows;
    // The tests the filter shows, counted up to `shown.up_to_id`; with no
    // filter, every test. The window asks for confirmation.
    std::function<void(const QString& url_filter, const HistoryCount& shown)> clear_shown;
    // The rows the query selects, in its order: the table's sort.
    std::function<void(const HistoryQuery& query)> export_rows;
    // Returns to the view the user came from.
    std::function<void()> back;
};

// The history in the results area: a filter field, the table and its
// actions, on a page that scrolls when the window is too low for it.
class HistoryView : public QScrollArea {
    Q_OBJECT
public:
    explicit HistoryView(HistoryViewActions actions, QWidget* parent = nullptr);

    // Reads the rows again (after a change), keeping those loaded.
    void refresh();
    // Typing is followed after a short pause, so a burst of keys costs one
    // query of a long history; this applies a filter still waiting at once.
    void settle_filter();
    void open_current();
    void delete_selected();
    void clear_shown();
    void go_back();

    QLineEdit* filter_field() const { return filter_; }
    QTableView* table() const { return table_; }
    HistoryTableModel* model() const { return model_; }
    QLabel* count_label() const { return count_; }
    // What the view says about the history beyond its count (busy, read-only).
    QLabel* notice_label() const { return notice_; }
    PrimaryButton* clear_button() const { return clear_btn_; }
    // The count of the tests shown, once it has been read.
    const std::optional<HistoryCount>& shown_count() const { return shown_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QVBoxLayout* build_page();
    void build_header(QWidget* page, QVBoxLayout* layout);
    void build_filter(QWidget* page, QVBoxLayout* layout);
    void build_table(QWidget* page, QVBoxLayout* layout);
    void build_buttons(QWidget* page, QVBoxLayout* layout);
    void connect_actions();

    QString filter_text() const;
    // Starts again from the first page for the filter in the field.
    void apply_filter();
    void request_count();
    void on_read(const HistoryReading& how);
    // The selection kept by test after the rows were read again, scrolled
    // into view; dropped where its tests are no longer shown.
    void restore_selection();
    void update_buttons();
    void update_count_text();
    // One row of buttons where they fit, two where the window is narrow.
    void arrange_buttons();

    HistoryViewActions actions_;
    QLineEdit* filter_ = nullptr;
    QTimer* filter_pause_ = nullptr;
    QTimer* retry_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* notice_ = nullptr;
    QTableView* table_ = nullptr;
    HistoryTableModel* model_ = nullptr;
    PrimaryButton* back_btn_ = nullptr;
    PrimaryButton* open_btn_ = nullptr;
    PrimaryButton* delete_btn_ = nullptr;
    PrimaryButton* clear_btn_ = nullptr;
    PrimaryButton* export_btn_ = nullptr;
    QGridLayout* button_grid_ = nullptr;
    int button_rows_ = 0;

    std::optional<HistoryCount> shown_;
    // False while the history can be read but not changed.
    bool writable_ = true;
    unsigned count_generation_ = 0;
    std::vector<std::int64_t> selected_ids_;
    bool restoring_selection_ = false;
};

}  // namespace quorvane
