#pragma once

#include <QAbstractTableModel>
#include <QScrollArea>

#include <cstdint>
#include <functional>
#include <vector>

#include "history/history_entry.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;

namespace quorvane {

class PrimaryButton;

// The kept tests as table rows, newest first.
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void set_rows(std::vector<HistoryRow> rows);
    const std::vector<HistoryRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<HistoryRow> rows_;
};

// What the history view asks of the window.
struct HistoryViewActions {
    std::function<std::vector<HistoryRow>(const QString& url_filter)> list_rows;
    std::function<void(const HistoryRow& row)> open_row;
    std::function<void(const std::vector<std::int64_t>& ids)> delete_rows;
    std::function<void()> clear_all;  // the window asks for confirmation
    std::function<void(const std::vector<HistoryRow>& shown)> export_rows;
};

// The history in the results area: a filter field, the table and its
// actions, on a page that scrolls when the window is too low for it.
class HistoryView : public QScrollArea {
    Q_OBJECT
public:
    explicit HistoryView(HistoryViewActions actions, QWidget* parent = nullptr);

    // Reads the rows again for the filter in the field (after a change).
    void refresh();
    // Typing is followed after a short pause, so a burst of keys costs one
    // query of a long history; this applies a filter still waiting at once.
    void settle_filter();
    void open_current();
    void delete_selected();

    QLineEdit* filter_field() const { return filter_; }
    QTableView* table() const { return table_; }
    HistoryTableModel* model() const { return model_; }
    QLabel* count_label() const { return count_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void update_buttons();
    // One row of buttons where they fit, two where the window is narrow.
    void arrange_buttons();

    HistoryViewActions actions_;
    QLineEdit* filter_ = nullptr;
    QTimer* filter_pause_ = nullptr;
    QLabel* count_ = nullptr;
    QTableView* table_ = nullptr;
    HistoryTableModel* model_ = nullptr;
    PrimaryButton* open_btn_ = nullptr;
    PrimaryButton* delete_btn_ = nullptr;
    PrimaryButton* clear_btn_ = nullptr;
    PrimaryButton* export_btn_ = nullptr;
    QGridLayout* button_grid_ = nullptr;
    int button_rows_ = 0;
};

}  // namespace quorvane
