/*
 * Serves one query's stored tests to a Qt table a page at a time. set_query clears the rows and
 * asks for the first page, fetchMore asks for the next PAGE_ROWS after the last loaded key, and
 * reload reads everything up to that key again and merges it into the rows shown. Each request
 * runs as a job on the history's thread and hands its reply back through to_ui. A generation
 * number taken at request time lets a reply apply only if no query change or reload came after it.
 * A failed read leaves the rows alone and only reports how the history could be read.
 */
#include "ui/history_view_model.h"

#include "core/config.h"
#include "history/history_csv.h"
#include "ui/ui_style.h"

#include <QPointer>

#include <set>
#include <utility>

namespace quorvane {

namespace {

// The enum's values serve as column positions: data() compares index.column() against them and
// takes the cell at the same position from history_row_cells.
enum Column { TIME, URL, GRADE, DOWNLOAD, TTFB, STATUS };

// TIME and any column number not listed here sort by time.
HistorySort sort_of(int column) {
    switch (column) {
        case URL: return HistorySort::url;
        case GRADE: return HistorySort::grade;
        case DOWNLOAD: return HistorySort::download;
        case TTFB: return HistorySort::ttfb;
        case STATUS: return HistorySort::status;
        default: return HistorySort::time;
    }
}

}  // namespace

HistoryTableModel::HistoryTableModel(HistoryAccessor accessor, QObject* parent)
    : QAbstractTableModel(parent), accessor_(std::move(accessor)) {}

// The generation is raised before anything else, so a reply still on its way for the old query
// finds a newer number and drops itself; rows_ and keys_ are always cleared together so their
// indices stay matched.
void HistoryTableModel::set_query(const HistoryQuery& query) {
    ++generation_;
    query_ = query;
    beginResetModel();
    rows_.clear();
    keys_.clear();
    complete_ = false;
    fetching_ = false;
    endResetModel();
    request(std::nullopt, false);
}

// With nothing loaded there is no last key to read through, so the query starts over; otherwise
// the raised generation also discards a pending fetchMore reply that would append onto rows about
// to be merged.
void HistoryTableModel::reload() {
    if (keys_.empty()) {
        set_query(query_);
        return;
    }
    ++generation_;
    request(keys_.back(), true);
}

// An empty `after` asks for the first page; `through` asks for every row up to and including
// `after` instead of PAGE_ROWS after it. The job copies the query and generation and holds the
// model by QPointer, since it runs on another thread and may answer after the model is gone or its
// query has changed.
void HistoryTableModel::request(const std::optional<HistoryKey>& after, bool through) {
    if (!accessor_.read || !accessor_.to_ui) return;
    fetching_ = true;
    const unsigned generation = generation_;
    const HistoryQuery query = query_;
    QPointer<HistoryTableModel> self(this);
    auto to_ui = accessor_.to_ui;
    accessor_.read([self, generation, query, after, through, to_ui](HistoryStore* store, const HistoryReading& how) {
        HistoryPage page;
        if (store)
            page = through ? store->page_through(query, *after) : store->page(query, after, PAGE_ROWS);
        // On an error only fetching_ is cleared; the reading is reported as busy when the store
        // says so, and the loaded rows stay as they were.
        if (store && store->last_error()) {
            HistoryReading failed = how;
            if (store->last_error().busy()) failed.access = HistoryAccess::busy;
            to_ui([self, generation, failed] {
                if (!self || self->generation_ != generation) return;
                self->fetching_ = false;
                emit self->read_answered(failed);
            });
            return;
        }
        // Without a store the page is empty but marked complete, so canFetchMore stops asking for
        // more.
        if (!store) page.complete = true;
        to_ui([self, generation, page = std::move(page), how, appended = after.has_value(), through]() {
            if (!self || self->generation_ != generation) return;
            self->apply_page(page, appended, through);
            emit self->read_answered(how);
        });
    });
}

void HistoryTableModel::apply_page(const HistoryPage& page, bool appended, bool through) {
    fetching_ = false;
    if (through) {
        merge(page);
        // Rows stored after the last loaded one are read by the next fetch.
        complete_ = false;
        return;
    }
    // A reply to a read without an `after` key is the start of the list, so rows still loaded are
    // dropped rather than added to.
    if (!appended && !rows_.empty()) {
        beginResetModel();
        rows_.clear();
        keys_.clear();
        endResetModel();
    }
    if (!page.rows.empty()) {
        // With 200 rows loaded and a page of 200, rows 200 to 399 are announced in one insertion.
        const int first = static_cast<int>(rows_.size());
        beginInsertRows({}, first, first + static_cast<int>(page.rows.size()) - 1);
        rows_.insert(rows_.end(), page.rows.begin(), page.rows.end());
        keys_.insert(keys_.end(), page.keys.begin(), page.keys.end());
        endInsertRows();
    }
    complete_ = page.complete;
}

// Loaded ids [5, 4, 3] and a page of [6, 5, 3] give: 6 inserted at 0, 5 matched and updated, 4
// removed as no longer kept, 3 matched; the result is [6, 5, 3], announced one row at a time.
void HistoryTableModel::merge(const HistoryPage& page) {
    // Both lists are in the query's order, so one pass finds what came and went.
    std::set<std::int64_t> kept;
    for (const HistoryRow& row : page.rows) kept.insert(row.id);
    std::size_t i = 0, j = 0;
    while (i < rows_.size() || j < page.rows.size()) {
        if (i < rows_.size() && !kept.contains(rows_[i].id)) {
            beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
            keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
            endRemoveRows();
        } else if (i < rows_.size() && j < page.rows.size() && rows_[i].id == page.rows[j].id) {
            rows_[i] = page.rows[j];
            keys_[i] = page.keys[j];
            ++i;
            ++j;
        } else if (j < page.rows.size()) {
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(i));
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i), page.rows[j]);
            keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(i), page.keys[j]);
            endInsertRows();
            ++i;
            ++j;
        } else {
            break;
        }
    }
    // Matched rows were overwritten without a signal, so one change over the whole table repaints
    // them.
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Nothing more is fetched while a page is in flight, once the query is complete, or before a first
// page has given a key to start after.
bool HistoryTableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !complete_ && !fetching_ && !keys_.empty();
}

void HistoryTableModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    request(keys_.back(), false);
}

// The loaded rows belong to the old order, so a different sort restarts from the first page; the
// same column and order again change nothing.
void HistoryTableModel::sort(int column, Qt::SortOrder order) {
    HistoryQuery query = query_;
    query.sort = sort_of(column);
    query.descending = order == Qt::DescendingOrder;
    if (query != query_) set_query(query);
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(history_column_titles().size());
}

// A dash replaces an empty cell only for completed tests; other outcomes keep the cell blank. Only
// the URL and status columns carry a tooltip, and a failed test's status is drawn in the error
// colour.
QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const HistoryRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole: {
            QString text = history_row_cells(row).at(index.column());
            // A figure that was not measured reads as a dash on screen.
            if (text.isEmpty() && row.outcome == TestOutcome::completed) text = QStringLiteral("—");
            return text;
        }
        case Qt::ToolTipRole:
            if (index.column() == URL || index.column() == STATUS) return history_row_cells(row).at(index.column());
            return {};
        case Qt::ForegroundRole:
            if (index.column() == GRADE && !row.grade_color.empty()) return palette_color(row.grade_color);
            if (index.column() == STATUS && row.outcome == TestOutcome::failed)
                return palette_color(Config::color("accent_error"));
            return palette_color(Config::color("text_primary"));
        case Qt::FontRole: return ui_font(9, index.column() == GRADE);
        case Qt::TextAlignmentRole:
            if (index.column() == DOWNLOAD || index.column() == TTFB)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            if (index.column() == GRADE) return QVariant::fromValue(Qt::AlignCenter);
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
    }
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return history_column_titles().value(section);
    if (role == Qt::FontRole) return ui_font(9, true);
    return {};
}

}  // namespace quorvane
