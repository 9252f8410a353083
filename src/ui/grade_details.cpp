/*
 * A toggle button and a word-wrapped label stacked in a column. The button's checked state is the
 * only open/closed state. Its toggled signal calls set_open, which rewrites the arrow in the
 * button's text and shows or hides the label. text_of joins the explanation's lines with newlines,
 * so the label shows one line for each line of the explanation.
 */
#include "ui/grade_details.h"

#include "core/config.h"
#include "ui/ui_style.h"

#include <QLabel>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvane {

GradeDetails::GradeDetails(const GradeExplanation& explanation, const QString& grade, QWidget* parent)
    : QWidget(parent), grade_(grade) {
    setObjectName(QStringLiteral("grade_details"));
    auto* column = column_layout(this);
    toggle_ = new QToolButton(this);
    toggle_->setObjectName(QStringLiteral("grade_details_toggle"));
    toggle_->setCheckable(true);
    toggle_->setFont(ui_font(9, true));
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setFocusPolicy(Qt::StrongFocus);
    // Reads as a link; the focus shows as the same accent ring as the URL
    // field's, with a transparent one of the same width in its place otherwise
    // so the text never moves.
    toggle_->setStyleSheet(QStringLiteral("QToolButton { color: %1; background-color: %2; border: 2px solid %2; "
                                          "padding: 1px 2px; }"
                                          "QToolButton:focus { border: 2px solid %1; }")
                               .arg(to_qstring(Config::color("accent_primary")), to_qstring(Config::color("bg_card"))));
    // Left-aligned, so the button takes only the width of its text.
    column->addWidget(toggle_, 0, Qt::AlignLeft);

    lines_ = make_label(text_of(explanation), ui_font(9), palette_color(Config::color("text_secondary")), this);
    lines_->setObjectName(QStringLiteral("grade_details_lines"));
    lines_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The 18 px left margin indents the lines under the toggle's text.
    lines_->setContentsMargins(18, 4, 0, 0);
    lines_->setWordWrap(true);
    column->addWidget(lines_);
    // The button starts unchecked, so toggled never fires for the first state. set_open(false)
    // below sets the closed text and hides the label directly.
    QObject::connect(toggle_, &QToolButton::toggled, this, [this](bool open) { set_open(open); });
    set_open(false);
}

bool GradeDetails::is_open() const { return toggle_->isChecked(); }

void GradeDetails::set_open(bool open) {
    toggle_->setText((open ? QStringLiteral("▾ Why grade ") : QStringLiteral("▸ Why grade ")) + grade_ +
                     QStringLiteral("?"));
    lines_->setVisible(open);
}

QString GradeDetails::text_of(const GradeExplanation& explanation) {
    QStringList lines;
    // An explanation with no lines gives an empty text.
    for (const std::string& line : explanation.lines) lines << QString::fromStdString(line);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace quorvane
