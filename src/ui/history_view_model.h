#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "history/history.h"
#include "history/history_query.h"

namespace quorvane {

// How the history view reaches the history: `read` runs a job on the
// history's thread, `to_ui` hands a reply back to the window's thread.
struct HistoryAccessor {
    std::function<void(History::ReadJob job)> read;
    std::function<void(std::function<void()> reply)> to_ui;
};

// The kept tests of one query as table rows, read a page at a time as the
// table scrolls, so a history of a million tests costs no more to show than
// one of a thousand.
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int PAGE_ROWS = 200;

    HistoryTableModel(HistoryAccessor accessor, QObject* parent = nullptr);

    // Starts again from the first page of `query`.
    void set_query(const HistoryQuery& query);
    const HistoryQuery& query() const { return query_; }
    // Reads the rows loaded so far again, after tests were stored or deleted:
    // rows that arrived are inserted where they belong, gone ones removed.
    void reload();
    const std::vector<HistoryRow>& rows() const { return rows_; }
    // True once every row of the query is loaded.
    bool complete() const { return complete_; }
    // True while a page is being read.
    bool fetching() const { return fetching_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order) override;

signals:
    // After each reply: how the history could be read.
    void read_answered(const HistoryReading& how);

private:
    void request(const std::optional<HistoryKey>& after, bool through);
    void apply_page(const HistoryPage& page, bool appended, bool through);
    void merge(const HistoryPage& page);

    HistoryAccessor accessor_;
    HistoryQuery query_;
    std::vector<HistoryRow> rows_;
    std::vector<HistoryKey> keys_;
    bool complete_ = false;
    bool fetching_ = false;
    // Replies to an earlier query or reload are dropped.
    unsigned generation_ = 0;
};

}  // namespace quorvane
