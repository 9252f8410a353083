// The history view: past tests in a table, filtered by URL, opened, deleted
// or exported.

#include "ui/history_view.h"

#include "core/config.h"
#include "history/history_csv.h"
#include "ui/primary_button.h"
#include "ui/ui_style.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <set>
#include <utility>

namespace quorvane {

namespace {

enum Column { TIME, URL, GRADE, DOWNLOAD, TTFB, STATUS };
constexpr int TABLE_ROW_HEIGHT = 26;
constexpr int TABLE_MINIMUM_HEIGHT = 4 * TABLE_ROW_HEIGHT;
constexpr int CELL_PADDING = 16;
constexpr int PAGE_MARGIN_H = 25;
constexpr int BUTTON_GAP = 10;
// Long enough to span the keys of a word, short enough to feel immediate.
constexpr int FILTER_PAUSE_MS = 150;

QString count_text(std::size_t shown, bool filtered) {
    const QString tests = shown == 1 ? QStringLiteral("1 test") : QStringLiteral("%1 tests").arg(shown);
    return filtered ? tests + QStringLiteral(" match") : tests + QStringLiteral(" kept");
}

}  // namespace

void HistoryTableModel::set_rows(std::vector<HistoryRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(history_column_titles().size());
}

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
            if (index.column() == GRADE && !row.grade_color.empty())
                return palette_color(row.grade_color);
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

HistoryView::HistoryView(HistoryViewActions actions, QWidget* parent)
    : QScrollArea(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("history_view"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fill_background(this, palette_color(Config::color("bg_secondary")));
    fill_background(viewport(), palette_color(Config::color("bg_secondary")));

    QFrame* page = make_card(nullptr);
    auto* layout = column_layout(page, QMargins(PAGE_MARGIN_H, 20, PAGE_MARGIN_H, 20));

    auto* header = new QHBoxLayout;
    header->addWidget(make_label(QStringLiteral("🕘 History"), ui_font(14, true),
                                 palette_color(Config::color("text_primary")), page));
    header->addStretch(1);
    count_ = make_label(QString(), ui_font(9), palette_color(Config::color("text_secondary")), page);
    count_->setObjectName(QStringLiteral("history_count"));
    header->addWidget(count_);
    layout->addLayout(header);
    layout->addSpacing(12);

    filter_ = new QLineEdit(page);
    filter_->setObjectName(QStringLiteral("history_filter"));
    filter_->setPlaceholderText(QStringLiteral("Filter by URL"));
    filter_->setClearButtonEnabled(true);
    filter_->setFont(ui_font(10));
    layout->addWidget(filter_);
    layout->addSpacing(10);

    model_ = new HistoryTableModel(this);
    table_ = new QTableView(page);
    table_->setObjectName(QStringLiteral("history_table"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setMinimumHeight(TABLE_MINIMUM_HEIGHT);
    table_->verticalHeader()->hide();
    // Fixed row heights spare the view measuring every one of a long history.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(TABLE_ROW_HEIGHT);
    // The short columns as wide as their longest text, measured once rather
    // than over every row; the URL takes what is left.
    QHeaderView* columns = table_->horizontalHeader();
    columns->setHighlightSections(false);
    const QFontMetrics cell(ui_font(9)), title(ui_font(9, true));
    const auto fixed = [&](int column, int text_width) {
        columns->setSectionResizeMode(column, QHeaderView::Fixed);
        table_->setColumnWidth(column, text_width + CELL_PADDING);
    };
    fixed(TIME, cell.horizontalAdvance(QStringLiteral("2026-12-16 09:41:12")));
    for (int column : {GRADE, DOWNLOAD, TTFB})
        fixed(column, title.horizontalAdvance(history_column_titles().at(column)));
    // A failure's message is elided here and whole in its tooltip.
    fixed(STATUS, cell.horizontalAdvance(QStringLiteral("404 Not Found")));
    columns->setSectionResizeMode(URL, QHeaderView::Stretch);
    layout->addWidget(table_, 1);
    layout->addSpacing(12);

    open_btn_ = new PrimaryButton(page, QStringLiteral("📂 Open"), [this] { open_current(); });
    delete_btn_ = new PrimaryButton(page, QStringLiteral("🗑️ Delete Selected"), [this] { delete_selected(); });
    clear_btn_ = new PrimaryButton(page, QStringLiteral("🧹 Clear All"), [this] {
        if (actions_.clear_all) actions_.clear_all();
    });
    export_btn_ = new PrimaryButton(page, QStringLiteral("💾 Export CSV"), [this] {
        // What is exported is what the filter in the field selects.
        settle_filter();
        if (actions_.export_rows) actions_.export_rows(model_->rows());
    });
    button_grid_ = new QGridLayout;
    button_grid_->setSpacing(BUTTON_GAP);
    // A narrow window moves them to two rows rather than squeezing them.
    for (PrimaryButton* button : {open_btn_, delete_btn_, clear_btn_, export_btn_}) button->setMinimumWidth(1);
    layout->addLayout(button_grid_);
    setWidget(page);
    arrange_buttons();

    filter_pause_ = new QTimer(this);
    filter_pause_->setSingleShot(true);
    filter_pause_->setInterval(FILTER_PAUSE_MS);
    connect(filter_pause_, &QTimer::timeout, this, [this] { refresh(); });
    connect(filter_, &QLineEdit::textChanged, filter_pause_, qOverload<>(&QTimer::start));
    connect(filter_, &QLineEdit::returnPressed, this, [this] { settle_filter(); });
    connect(table_, &QTableView::activated, this, [this] { open_current(); });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { update_buttons(); });
    refresh();
}

void HistoryView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    arrange_buttons();
}

void HistoryView::arrange_buttons() {
    PrimaryButton* const buttons[] = {open_btn_, delete_btn_, clear_btn_, export_btn_};
    int one_row = 2 * PAGE_MARGIN_H + BUTTON_GAP * (int(std::size(buttons)) - 1);
    for (const PrimaryButton* button : buttons) one_row += button->sizeHint().width();
    const int rows = viewport()->width() >= one_row ? 1 : 2;
    if (rows == button_rows_) return;
    button_rows_ = rows;
    const int per_row = int(std::size(buttons)) / rows;
    for (int i = 0; i < int(std::size(buttons)); ++i) button_grid_->addWidget(buttons[i], i / per_row, i % per_row);
    // The buttons keep their natural width at the left.
    for (int column = 0; column <= int(std::size(buttons)); ++column)
        button_grid_->setColumnStretch(column, column == per_row ? 1 : 0);
}

void HistoryView::settle_filter() {
    if (filter_pause_->isActive()) refresh();
}

void HistoryView::refresh() {
    filter_pause_->stop();
    // The selection is by row number; keep it on the same tests.
    std::set<std::int64_t> selected;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        selected.insert(model_->rows()[static_cast<std::size_t>(index.row())].id);

    const QString filter = filter_->text().trimmed();
    model_->set_rows(actions_.list_rows ? actions_.list_rows(filter) : std::vector<HistoryRow>{});
    if (!selected.empty()) {
        QItemSelection selection;
        for (std::size_t row = 0; row < model_->rows().size(); ++row) {
            if (!selected.contains(model_->rows()[row].id)) continue;
            const QModelIndex index = model_->index(static_cast<int>(row), 0);
            selection.select(index, index);
        }
        table_->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    count_->setText(count_text(model_->rows().size(), !filter.isEmpty()));
    update_buttons();
}

void HistoryView::update_buttons() {
    const bool any_shown = !model_->rows().empty();
    const bool any_selected = table_->selectionModel()->hasSelection();
    open_btn_->setEnabled(table_->selectionModel()->selectedRows().size() == 1);
    delete_btn_->setEnabled(any_selected);
    clear_btn_->setEnabled(any_shown || !filter_->text().trimmed().isEmpty());
    export_btn_->setEnabled(any_shown);
}

void HistoryView::open_current() {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    const QModelIndex index = selected.size() == 1 ? selected.front() : table_->currentIndex();
    if (!index.isValid() || !actions_.open_row) return;
    actions_.open_row(model_->rows()[static_cast<std::size_t>(index.row())]);
}

void HistoryView::delete_selected() {
    std::vector<std::int64_t> ids;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        ids.push_back(model_->rows()[static_cast<std::size_t>(index.row())].id);
    if (!ids.empty() && actions_.delete_rows) actions_.delete_rows(ids);
}

}  // namespace quorvane
