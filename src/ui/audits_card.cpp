/*
 * Builds the Qt audits card from a list of audits. make_audits_card adds a line of verdict counts
 * and then one row, from make_audit_row, for each audit that audits_to_act_on returns. After those
 * comes a single fold, from make_passed_fold, holding every passed and not applicable audit. Rows
 * with items, and the fold, open and close through FoldHeader. FoldHeader flips the visibility of
 * a panel created before it in the same block, then updates that block's arrow label. Item panels
 * and the passed list start hidden.
 */
#include "ui/audits_card.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <string_view>

#include "core/config.h"
#include "ui/elided_label.h"
#include "ui/results_view.h"
#include "ui/ui_style.h"

namespace quorvane {

namespace {

constexpr int ROW_GAP = 10;
constexpr int STRIPE_WIDTH = 4;
constexpr int ITEMS_INDENT = 28;  // under the title, past the stripe and arrow

const QString CLOSED_ARROW = QStringLiteral("\u25b8");
const QString OPEN_ARROW = QStringLiteral("\u25be");

// The return after the switch covers a value outside the enum's four verdicts.
std::string_view verdict_colour(AuditVerdict verdict) {
    switch (verdict) {
        case AuditVerdict::failed: return Config::color("accent_error");
        case AuditVerdict::to_improve: return Config::color("accent_warning");
        case AuditVerdict::passed: return Config::color("accent_success");
        case AuditVerdict::not_applicable: return Config::color("text_light");
    }
    return Config::color("text_light");
}

QColor colour_of(std::string_view key_colour) { return palette_color(key_colour); }

// A line that opens and closes the panel under it, by click, or by Space and
// Enter once clicked. It takes no Tab stop: the window's Tab chain is the
// field, Start and the results' buttons.
class FoldHeader : public QFrame {
public:
    // The header owns neither pointer. ClickFocus gives it focus when clicked, so the keys below
    // work, while Tab passes it by.
    FoldHeader(QWidget* panel, QLabel* arrow, QWidget* parent) : QFrame(parent), panel_(panel), arrow_(arrow) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::ClickFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only a left release inside the header toggles, so a press dragged off it does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
        QFrame::mouseReleaseEvent(event);
    }
    // Space, Return and keypad Enter toggle and are consumed here; any other key goes on to
    // QFrame.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            toggle();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    void toggle() {
        panel_->setVisible(!panel_->isVisible());
        // The arrow is read back from the panel's visibility after the flip, not kept as separate
        // state.
        arrow_->setText(panel_->isVisible() ? OPEN_ARROW : CLOSED_ARROW);
    }

    QWidget* panel_;
    QLabel* arrow_;
};

// The text wraps and can be selected with the mouse, so long evidence can be copied.
QLabel* wrapped_label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    QLabel* label = make_label(text, font, colour, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The items an audit found: each resource (shortened in the middle) and its figure.
QWidget* make_items_panel(const Audit& audit, QWidget* parent) {
    auto* panel = new QWidget(parent);
    // The object name carries the audit's id, like its header's audit_row_<id>.
    panel->setObjectName(QStringLiteral("audit_items_%1").arg(to_qstring(audit.id)));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(ITEMS_INDENT, 4, 0, 4);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(3);
    // Column 0 stretches, so URLs take the spare width and shorten in the middle, while figures
    // keep their size at the right.
    grid->setColumnStretch(0, 1);
    const QColor primary = colour_of(Config::color("text_primary"));
    const QColor secondary = colour_of(Config::color("text_secondary"));
    int row = 0;
    for (const AuditItem& item : audit.items) {
        auto* url = new ElidedLabel(to_qstring(item.url), Qt::ElideMiddle, panel);
        url->setFont(ui_font(9));
        set_text_colour(url, primary);
        grid->addWidget(url, row, 0);
        QLabel* figure = make_label(to_qstring(item.figure), ui_font(9), secondary, panel);
        figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(figure, row, 1);
        ++row;
    }
    // The panel stays hidden until its FoldHeader opens it.
    panel->setVisible(false);
    return panel;
}

// One audit to act on: a stripe in its verdict's colour, the verdict, title
// and saving on one line, its evidence under them; it opens to its items.
QWidget* make_audit_row(const Audit& audit, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* block_column = column_layout(block);
    // Only an audit with items gets a panel, a FoldHeader and an arrow. Any other audit gets a
    // plain QFrame and an empty arrow label that still takes 14 pixels, which keeps the titles
    // aligned.
    QWidget* items = audit.items.empty() ? nullptr : make_items_panel(audit, block);

    auto* arrow = make_label(items ? CLOSED_ARROW : QString(), ui_font(10), colour_of(Config::color("text_secondary")), block);
    arrow->setFixedWidth(14);
    QFrame* header = items ? new FoldHeader(items, arrow, block) : new QFrame(block);
    header->setObjectName(QStringLiteral("audit_row_%1").arg(to_qstring(audit.id)));
    const QColor colour = colour_of(verdict_colour(audit.verdict));

    auto* row = row_layout(header);
    auto* stripe = new QFrame(header);
    stripe->setFixedWidth(STRIPE_WIDTH);
    fill_background(stripe, colour);
    row->addWidget(stripe);
    row->addSpacing(10);
    // AlignTop keeps the arrow beside the first line when the evidence wraps.
    row->addWidget(arrow, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    QLabel* verdict = make_label(to_qstring(verdict_label(audit.verdict)), ui_font(9, true), colour, header);
    verdict->setObjectName(QStringLiteral("audit_verdict"));
    line->addWidget(verdict);
    line->addWidget(make_label(to_qstring(audit.title), ui_font(11, true), colour_of(Config::color("text_primary")), header));
    line->addStretch(1);
    // An empty saving text leaves the "Saves" label out.
    const std::string saving = saving_text(audit);
    if (!saving.empty()) {
        QLabel* saves = make_label(QStringLiteral("Saves ") + to_qstring(saving), ui_font(10, true),
                                   colour_of(Config::color("accent_primary")), header);
        saves->setObjectName(QStringLiteral("audit_saving"));
        line->addWidget(saves);
    }
    text->addLayout(line);
    QLabel* evidence = wrapped_label(to_qstring(audit.evidence), ui_font(10), colour_of(Config::color("text_secondary")), header);
    evidence->setObjectName(QStringLiteral("audit_evidence"));
    text->addWidget(evidence);
    row->addLayout(text, 1);

    block_column->addWidget(header);
    // The panel sits below the header in the same block, so opening it pushes later rows down.
    if (items) block_column->addWidget(items);
    return block;
}

// The passed and not applicable audits, folded under one line.
QWidget* make_passed_fold(const std::vector<const Audit*>& rest, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* block_column = column_layout(block);
    auto* list = new QWidget(block);
    list->setObjectName(QStringLiteral("audits_passed_list"));
    auto* grid = new QGridLayout(list);
    grid->setContentsMargins(ITEMS_INDENT, 4, 0, 4);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    // The caller passes only passed and not applicable audits, so every audit here that has not
    // passed is counted as not applicable.
    int passed = 0;
    int row = 0;
    for (const Audit* audit : rest) {
        if (audit->verdict == AuditVerdict::passed) ++passed;
        const QColor colour = colour_of(verdict_colour(audit->verdict));
        QLabel* title = make_label(to_qstring(audit->title), ui_font(10, true), colour, list);
        title->setToolTip(to_qstring(verdict_label(audit->verdict)));
        grid->addWidget(title, row, 0, Qt::AlignTop);
        grid->addWidget(wrapped_label(to_qstring(audit->evidence), ui_font(9), colour_of(Config::color("text_secondary")), list),
                        row, 1);
        ++row;
    }
    list->setVisible(false);

    auto* arrow = make_label(CLOSED_ARROW, ui_font(10), colour_of(Config::color("text_secondary")), block);
    arrow->setFixedWidth(14);
    auto* header = new FoldHeader(list, arrow, block);
    header->setObjectName(QStringLiteral("audits_passed"));
    auto* line = row_layout(header);
    // The indent equals the stripe and its gap, so this arrow lines up with the arrows of the rows
    // above.
    line->addSpacing(STRIPE_WIDTH + 10);
    line->addWidget(arrow);
    const int not_applicable = static_cast<int>(rest.size()) - passed;
    // Example: five audits with four passed read "4 audits passed, 1 not applicable"; with one
    // passed, the word is singular.
    QString text = QStringLiteral("\u2713 %1 %2 passed").arg(passed).arg(passed == 1 ? "audit" : "audits");
    if (not_applicable > 0) text += QStringLiteral(", %1 not applicable").arg(not_applicable);
    QLabel* label = make_label(text, ui_font(10, true), colour_of(Config::color("accent_success")), header);
    label->setObjectName(QStringLiteral("audits_passed_text"));
    line->addWidget(label);
    line->addStretch(1);

    block_column->addWidget(header);
    block_column->addWidget(list);
    return block;
}

QString summary_text(const std::vector<Audit>& audits) {
    int failed = 0;
    int to_improve = 0;
    int passed = 0;
    for (const Audit& audit : audits) {
        // Each comparison adds 0 or 1, and not applicable audits are not counted in any total.
        failed += audit.verdict == AuditVerdict::failed;
        to_improve += audit.verdict == AuditVerdict::to_improve;
        passed += audit.verdict == AuditVerdict::passed;
    }
    return QStringLiteral("%1 failed \u00b7 %2 to improve \u00b7 %3 passed").arg(failed).arg(to_improve).arg(passed);
}

}  // namespace

QWidget* make_audits_card(const std::vector<Audit>& audits, QWidget* parent) {
    QFrame* card = make_card(parent);
    card->setObjectName(QStringLiteral("audits_card"));
    auto* box = column_layout(card, CARD_MARGINS);
    box->addLayout(card_title_line(QStringLiteral("\U0001f50e Audits"), card));
    box->addSpacing(4);
    QLabel* summary = make_label(summary_text(audits), ui_font(10), colour_of(Config::color("text_secondary")), card);
    summary->setObjectName(QStringLiteral("audits_summary"));
    box->addWidget(summary);

    const auto chosen = audits_to_act_on(audits);
    // Each chosen audit gets its own row, spaced by ROW_GAP, in the order audits_to_act_on returns
    // them.
    for (const Audit* audit : chosen) {
        box->addSpacing(ROW_GAP);
        box->addWidget(make_audit_row(*audit, card));
    }
    std::vector<const Audit*> rest;
    // rest keeps pointers into audits in their original order, and the fold is built only when it
    // holds at least one audit.
    for (const Audit& audit : audits) {
        if (audit.verdict == AuditVerdict::passed || audit.verdict == AuditVerdict::not_applicable) rest.push_back(&audit);
    }
    if (!rest.empty()) {
        box->addSpacing(ROW_GAP + 4);
        box->addWidget(make_passed_fold(rest, card));
    }
    return card;
}

}  // namespace quorvane
