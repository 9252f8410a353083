// The history view: past tests in a table read a page at a time, filtered by
// URL, sorted by a column, opened, deleted or exported.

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
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <set>
#include <utility>

namespace quorvane {

namespace {

// Section indexes used for the widths, the delegate and the default sort; GRADE, DOWNLOAD and TTFB
// also index history_column_titles().
enum Column { TIME, URL, GRADE, DOWNLOAD, TTFB, STATUS };
constexpr int TABLE_ROW_HEIGHT = 26;
// Four rows high: 104 px.
constexpr int TABLE_MINIMUM_HEIGHT = 4 * TABLE_ROW_HEIGHT;
// The room each fixed column gets beyond its text.
constexpr int CELL_PADDING = 16;
// Also counted on both sides in arrange_buttons' one-row width.
constexpr int PAGE_MARGIN_H = 25;
constexpr int BUTTON_GAP = 10;
// Long enough to span the keys of a word, short enough to feel immediate.
constexpr int FILTER_PAUSE_MS = 150;
// How soon a history another program holds locked is tried again.
constexpr int BUSY_RETRY_MS = 1000;

// For example, 1 unfiltered gives "1 test kept", and 5 filtered give "5 tests match".
QString count_text(std::int64_t shown, bool filtered) {
    const QString tests = shown == 1 ? QStringLiteral("1 test") : QStringLiteral("%1 tests").arg(shown);
    return filtered ? tests + QStringLiteral(" match") : tests + QStringLiteral(" kept");
}

}  // namespace

// Returns the text as it is when it fits. Otherwise it keeps as many whole words as fit together
// with "…". If not even the first word fits, it falls back to eliding characters at the right.
QString elide_words(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString ellipsis = QStringLiteral("…");
    QString kept;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString longer = kept.isEmpty() ? word : kept + QLatin1Char(' ') + word;
        if (metrics.horizontalAdvance(longer + ellipsis) > width) break;
        kept = longer;
    }
    if (kept.isEmpty()) return metrics.elidedText(text, Qt::ElideRight, width);
    // A word ending in a comma or colon reads as cut short before "…".
    while (!kept.isEmpty() && QStringLiteral(",;:").contains(kept.back())) kept.chop(1);
    return kept + ellipsis;
}

void WordElideDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The cell's margins, as the style leaves them to the text.
    const int room = option->rect.width() - 2 * (option->widget ? option->widget->style()->pixelMetric(
                                                                       QStyle::PM_FocusFrameHMargin, nullptr,
                                                                       option->widget) + 1
                                                                 : 4);
    option->text = elide_words(option->text, option->fontMetrics, room);
    // ElideNone, so the style does not shorten the already shortened text a second time by
    // characters.
    option->textElideMode = Qt::ElideNone;
}

// The option is taken by value, so the caller's copy is untouched; it returns the text the cell
// actually draws.
QString WordElideDelegate::shown_text(QStyleOptionViewItem option, const QModelIndex& index) const {
    initStyleOption(&option, index);
    return option.text;
}

// The parts are built top to bottom before connect_actions, which needs filter_, table_, model_
// and the buttons. apply_filter then starts the first read and the first count.
HistoryView::HistoryView(HistoryViewActions actions, QWidget* parent)
    : QScrollArea(parent), actions_(std::move(actions)) {
    QVBoxLayout* layout = build_page();
    QWidget* page = widget();
    build_header(page, layout);
    build_filter(page, layout);
    build_table(page, layout);
    build_buttons(page, layout);
    connect_actions();
    apply_filter();
}

QVBoxLayout* HistoryView::build_page() {
    setObjectName(QStringLiteral("history_view"));
    setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width, and there is no horizontal bar, so a narrow window
    // wraps the buttons instead of scrolling.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fill_background(this, palette_color(Config::color("bg_secondary")));
    fill_background(viewport(), palette_color(Config::color("bg_secondary")));
    QFrame* page = make_card(nullptr);
    auto* layout = column_layout(page, QMargins(PAGE_MARGIN_H, 20, PAGE_MARGIN_H, 20));
    setWidget(page);
    return layout;
}

void HistoryView::build_header(QWidget* page, QVBoxLayout* layout) {
    auto* header = new QHBoxLayout;
    back_btn_ = new PrimaryButton(page, QStringLiteral("← Back"), [this] { go_back(); });
    back_btn_->setObjectName(QStringLiteral("history_back"));
    header->addWidget(back_btn_);
    header->addSpacing(12);
    header->addWidget(make_label(QStringLiteral("🕘 History"), ui_font(14, true),
                                 palette_color(Config::color("text_primary")), page));
    header->addStretch(1);
    count_ = make_label(QString(), ui_font(9), palette_color(Config::color("text_secondary")), page);
    count_->setObjectName(QStringLiteral("history_count"));
    header->addWidget(count_);
    layout->addLayout(header);
    // Hidden until on_read reports a busy, read-only or too new history.
    notice_ = make_label(QString(), ui_font(9), palette_color(Config::color("accent_warning")), page);
    notice_->setObjectName(QStringLiteral("history_notice"));
    notice_->setWordWrap(true);
    notice_->hide();
    layout->addWidget(notice_);
    layout->addSpacing(12);
}

void HistoryView::build_filter(QWidget* page, QVBoxLayout* layout) {
    filter_ = new QLineEdit(page);
    filter_->setObjectName(QStringLiteral("history_filter"));
    filter_->setPlaceholderText(QStringLiteral("Filter by URL"));
    filter_->setClearButtonEnabled(true);
    filter_->setFont(ui_font(10));
    layout->addWidget(filter_);
    layout->addSpacing(10);
}

void HistoryView::build_table(QWidget* page, QVBoxLayout* layout) {
    // The model reads through the same history callbacks, and its answers arrive through
    // read_answered.
    model_ = new HistoryTableModel(actions_.history, this);
    table_ = new QTableView(page);
    table_->setObjectName(QStringLiteral("history_table"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    // Cells without a delegate of their own are elided in the middle, so a URL keeps its start and
    // its end.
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
    // Room for the arrow that marks the sorted column, which the style
    // draws small beside the title.
    const int arrow = title.height() / 2;
    const auto fixed = [&](int column, int text_width) {
        columns->setSectionResizeMode(column, QHeaderView::Fixed);
        table_->setColumnWidth(column, text_width + CELL_PADDING + arrow);
    };
    // A sample timestamp sets the time column's width.
    fixed(TIME, cell.horizontalAdvance(QStringLiteral("2026-12-16 09:41:12")));
    // These columns are as wide as their bold titles.
    for (int column : {GRADE, DOWNLOAD, TTFB}) fixed(column, title.horizontalAdvance(history_column_titles().at(column)));
    // A failure's message is shortened here by words and whole in its tooltip.
    fixed(STATUS, cell.horizontalAdvance(QStringLiteral("404 Not Found")));
    table_->setItemDelegateForColumn(STATUS, new WordElideDelegate(table_));
    columns->setSectionResizeMode(URL, QHeaderView::Stretch);
    // Newest first by default.
    columns->setSortIndicator(TIME, Qt::DescendingOrder);
    columns->setSortIndicatorShown(true);
    columns->setSectionsClickable(true);
    layout->addWidget(table_, 1);
    layout->addSpacing(12);
}

void HistoryView::build_buttons(QWidget* page, QVBoxLayout* layout) {
    open_btn_ = new PrimaryButton(page, QStringLiteral("📂 Open"), [this] { open_current(); });
    delete_btn_ = new PrimaryButton(page, QStringLiteral("🗑️ Delete Selected"), [this] { delete_selected(); });
    clear_btn_ = new PrimaryButton(page, QStringLiteral("🧹 Clear All"), [this] { clear_shown(); });
    export_btn_ = new PrimaryButton(page, QStringLiteral("💾 Export CSV"), [this] {
        // What is exported is what the filter in the field selects, in the
        // table's order.
        settle_filter();
        // The model's query keeps the current sort, and the filter comes from the field.
        HistoryQuery query = model_->query();
        query.url_filter = filter_text();
        if (actions_.export_rows) actions_.export_rows(query);
    });
    button_grid_ = new QGridLayout;
    button_grid_->setSpacing(BUTTON_GAP);
    // A narrow window moves them to two rows rather than squeezing them.
    for (PrimaryButton* button : {open_btn_, delete_btn_, clear_btn_, export_btn_}) button->setMinimumWidth(1);
    layout->addLayout(button_grid_);
    arrange_buttons();
}

void HistoryView::connect_actions() {
    filter_pause_ = new QTimer(this);
    filter_pause_->setSingleShot(true);
    filter_pause_->setInterval(FILTER_PAUSE_MS);
    connect(filter_pause_, &QTimer::timeout, this, [this] { apply_filter(); });
    // Each keystroke restarts the 150 ms single-shot timer, so the filter runs once typing pauses.
    connect(filter_, &QLineEdit::textChanged, filter_pause_, qOverload<>(&QTimer::start));
    // Enter applies a pending filter at once; with none pending it does nothing.
    connect(filter_, &QLineEdit::returnPressed, this, [this] { settle_filter(); });
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    retry_->setInterval(BUSY_RETRY_MS);
    connect(retry_, &QTimer::timeout, this, [this] {
        // With no rows yet, a full apply_filter; with rows, a reload of the same query that keeps
        // the page.
        if (model_->rows().empty()) apply_filter();
        else refresh();
    });
    connect(table_, &QTableView::activated, this, [this] { open_current(); });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { update_buttons(); });
    // Every answered read restores the selection and updates the notice, the count text and the
    // buttons.
    connect(model_, &HistoryTableModel::read_answered, this, [this](const HistoryReading& how) { on_read(how); });
    // A new order starts from the first page, as a new filter does.
    connect(table_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                // Applies a pending filter first, so the new order is that of the filter in the
                // field.
                settle_filter();
                // The selected tests are remembered by id, so restore_selection can select them
                // again once the rows arrive in the new order.
                selected_ids_.clear();
                for (const QModelIndex& index : table_->selectionModel()->selectedRows())
                    selected_ids_.push_back(model_->rows()[static_cast<std::size_t>(index.row())].id);
                restoring_selection_ = true;
                model_->sort(column, order);
            });
}

void HistoryView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    arrange_buttons();
}

void HistoryView::arrange_buttons() {
    PrimaryButton* const buttons[] = {open_btn_, delete_btn_, clear_btn_, export_btn_};
    // Both page margins, three gaps and each button's hint. Hints of 100, 150, 120 and 130 give 50
    // + 30 + 500 = 580.
    int one_row = 2 * PAGE_MARGIN_H + BUTTON_GAP * (int(std::size(buttons)) - 1);
    for (const PrimaryButton* button : buttons) one_row += button->sizeHint().width();
    const int rows = viewport()->width() >= one_row ? 1 : 2;
    // Returns while the row count is unchanged, so a resize does not re-add the widgets each time.
    if (rows == button_rows_) return;
    button_rows_ = rows;
    // Four per row, or two. Button i goes to row i / per_row and column i % per_row, so two rows
    // put Open and Delete above Clear and Export.
    const int per_row = int(std::size(buttons)) / rows;
    for (int i = 0; i < int(std::size(buttons)); ++i) button_grid_->addWidget(buttons[i], i / per_row, i % per_row);
    // The buttons keep their natural width at the left.
    for (int column = 0; column <= int(std::size(buttons)); ++column)
        button_grid_->setColumnStretch(column, column == per_row ? 1 : 0);
}

// Trimmed, so a field of spaces counts as no filter.
QString HistoryView::filter_text() const { return filter_->text().trimmed(); }

void HistoryView::settle_filter() {
    // Runs only while a pause is pending; otherwise the filter in the field is already the applied
    // one.
    if (filter_pause_->isActive()) apply_filter();
}

void HistoryView::apply_filter() {
    // The pending filter is applied now, and a pending retry is replaced by this read.
    filter_pause_->stop();
    retry_->stop();
    // The rows are read anew; the selection follows its tests where they are still shown.
    selected_ids_.clear();
    // Rows are looked up in the model's current rows, before set_query replaces them.
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        selected_ids_.push_back(model_->rows()[static_cast<std::size_t>(index.row())].id);
    restoring_selection_ = true;
    HistoryQuery query = model_->query();
    query.url_filter = filter_text();
    model_->set_query(query);
    // The count of the filter before is no count of this one: Clear waits for it.
    shown_.reset();
    request_count();
    update_buttons();
}

void HistoryView::refresh() {
    retry_->stop();
    model_->reload();
    request_count();
}

void HistoryView::request_count() {
    if (!actions_.history.read || !actions_.history.to_ui) return;
    // Each request takes a new generation, and an answer for an older one is dropped. This way the
    // count of a superseded query never shows.
    const unsigned generation = ++count_generation_;
    const HistoryQuery query = model_->query();
    // An answer that arrives after the view is destroyed finds self null and is ignored.
    QPointer<HistoryView> self(this);
    auto to_ui = actions_.history.to_ui;
    actions_.history.read([self, generation, query, to_ui](HistoryStore* store, const HistoryReading&) {
        // Without a store the count is a default HistoryCount. An empty optional from count leaves
        // the previous text in place.
        std::optional<HistoryCount> count = store ? store->count(query) : HistoryCount{};
        // The result is handed to to_ui, so shown_ and the widgets are touched only through it.
        to_ui([self, generation, count] {
            if (!self || self->count_generation_ != generation || !count) return;
            self->shown_ = count;
            self->update_count_text();
            self->update_buttons();
        });
    });
}

void HistoryView::on_read(const HistoryReading& how) {
    // Restored first, so update_buttons below sees the restored selection.
    if (restoring_selection_) restore_selection();
    switch (how.access) {
        case HistoryAccess::busy:
            count_->setText(QStringLiteral("History busy"));
            notice_->setText(QStringLiteral("Another program is using the history; trying again."));
            notice_->show();
            // Returns before writable_ and the count text are updated. While retry_ runs,
            // update_count_text leaves "History busy" in place.
            retry_->start();
            return;
        case HistoryAccess::read_only:
            notice_->setText(QStringLiteral("The history can be read but not written: new tests are not kept."));
            notice_->show();
            break;
        case HistoryAccess::too_new:
            notice_->setText(QStringLiteral("The history cannot be shown: %1.").arg(how.message));
            notice_->show();
            break;
        case HistoryAccess::readable:
        case HistoryAccess::unavailable: notice_->hide(); break;
    }
    // Only read_only and too_new forbid deleting and clearing; a busy answer returns above, so it
    // leaves writable_ as it was.
    writable_ = how.access != HistoryAccess::read_only && how.access != HistoryAccess::too_new;
    update_count_text();
    update_buttons();
}

void HistoryView::restore_selection() {
    restoring_selection_ = false;
    // Remembered tests that are not in the rows now read are simply not selected again.
    const std::set<std::int64_t> wanted(selected_ids_.begin(), selected_ids_.end());
    selected_ids_.clear();
    QItemSelection selection;
    for (std::size_t row = 0; row < model_->rows().size(); ++row) {
        if (!wanted.contains(model_->rows()[row].id)) continue;
        const QModelIndex index = model_->index(static_cast<int>(row), 0);
        selection.select(index, index);
    }
    // Cleared first, so only the remembered tests end up selected, and none when none of them is
    // shown.
    table_->selectionModel()->clearSelection();
    if (selection.isEmpty()) return;
    table_->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table_->scrollTo(selection.indexes().front());
}

void HistoryView::update_count_text() {
    if (retry_->isActive()) return;  // still "History busy"
    // With the count still pending, the previous text stays.
    if (shown_) count_->setText(count_text(shown_->tests, !model_->query().url_filter.isEmpty()));
}

void HistoryView::update_buttons() {
    const bool filtered = !filter_text().isEmpty();
    const bool any_shown = !model_->rows().empty();
    const bool any_selected = table_->selectionModel()->hasSelection();
    // Open needs exactly one selected row.
    open_btn_->setEnabled(table_->selectionModel()->selectedRows().size() == 1);
    delete_btn_->setEnabled(writable_ && any_selected);
    clear_btn_->setText(filtered ? QStringLiteral("🧹 Clear Shown") : QStringLiteral("🧹 Clear All"));
    // Clear needs a finished count above zero, so it stays off from a filter change until
    // request_count answers.
    clear_btn_->setEnabled(writable_ && shown_ && shown_->tests > 0);
    // Export depends only on rows being shown, not on writable_.
    export_btn_->setEnabled(any_shown);
}

void HistoryView::open_current() {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    // With no single selected row, as when several are selected, the current index is opened
    // instead.
    const QModelIndex index = selected.size() == 1 ? selected.front() : table_->currentIndex();
    if (!index.isValid() || !actions_.open_row) return;
    actions_.open_row(model_->rows()[static_cast<std::size_t>(index.row())]);
}

void HistoryView::delete_selected() {
    std::vector<std::int64_t> ids;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        ids.push_back(model_->rows()[static_cast<std::size_t>(index.row())].id);
    // Nothing happens when no row is selected.
    if (!ids.empty() && actions_.delete_rows) actions_.delete_rows(ids);
}

void HistoryView::clear_shown() {
    settle_filter();
    // Only once the tests shown are counted does the question name them.
    if (!shown_ || !actions_.clear_shown) return;
    // After settle_filter, the model's filter is the one shown in the field, and shown_ is its
    // count.
    actions_.clear_shown(model_->query().url_filter, *shown_);
}

void HistoryView::go_back() {
    if (actions_.back) actions_.back();
}

}  // namespace quorvane
