/*
 * Builds a metric tile as a bordered column of two rows: symbol, title and an optional band mark
 * above, the value and its unit below. show_band creates the mark on its first call and only
 * updates it afterwards; show_unmeasured puts a dash in place of the value. The band mark keeps
 * its full text and picks, at every resize and every new band, whether the full text or only the
 * dot fits.
 */
#include "ui/metric_card.h"

#include "core/config.h"
#include "ui/ui_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// "● needs work" where the card has room for it, the dot alone where it has
// not, so three cards still share the window's narrowest width.
class BandMark : public QLabel {
public:
    explicit BandMark(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void set_band(const QString& band) {
        full_ = QStringLiteral("● ") + band;
        setText(full_);
        // The accessible name is the band alone, so it stays readable when only the dot is drawn.
        setAccessibleName(band);
        fit();
    }
    // The preferred width holds the full text and the minimum only the dot, so the layout may
    // shrink the mark down to the dot.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override {
        return {fontMetrics().horizontalAdvance(QStringLiteral("●")) + 2, QLabel::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    void fit() {
        // If "● needs work" measures 80 px and the contents are 60 px wide, only the dot is shown;
        // setText is skipped when the text would not change.
        const QString shown = fontMetrics().horizontalAdvance(full_) <= contentsRect().width() ? full_ : QStringLiteral("●");
        if (shown != text()) setText(shown);
    }
    QString full_;
};

}  // namespace

MetricCard::MetricCard(QWidget* parent, const QString& title, const QString& value, const QString& unit,
                       const QString& symbol)
    : QFrame(parent) {
    // The selector keeps the border on the card itself, not on its labels.
    setObjectName(QStringLiteral("MetricCard"));
    setStyleSheet(QStringLiteral("QFrame#MetricCard { background-color: %1; border: 1px solid %2; }")
                      .arg(to_qstring(Config::color("bg_card")), to_qstring(Config::color("border"))));

    // A 1 px margin keeps the children off the 1 px border drawn by the style sheet.
    auto* column = column_layout(this, QMargins(1, 1, 1, 1));  // inside the border

    auto* header = new QHBoxLayout;
    header->setContentsMargins(15, 15, 15, 5);
    header->setSpacing(8);
    symbol_label = make_label(symbol, emoji_font(14), this);
    symbol_label->setFixedHeight(SYMBOL_BOX_HEIGHT);
    symbol_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title_label = make_label(title, ui_font(10), palette_color(Config::color("text_secondary")), this);
    header->addWidget(symbol_label);
    header->addWidget(title_label);
    header->addStretch(1);
    // The header is kept so show_band can add its mark later; it lands after the stretch, at the
    // header's right end.
    header_ = header;
    column->addLayout(header);

    auto* value_row = new QHBoxLayout;
    value_row->setContentsMargins(15, 5, 15, 15);
    value_row->setSpacing(0);
    value_label = make_label(value, ui_font(20, true), palette_color(Config::color("text_primary")), this);
    unit_label = make_label(QStringLiteral(" ") + unit, ui_font(10), palette_color(Config::color("text_secondary")), this);
    // 6 px of space above the unit, so it sits lower than the value.
    unit_label->setContentsMargins(0, 6, 0, 0);
    value_row->addWidget(value_label, 0, Qt::AlignVCenter);
    value_row->addWidget(unit_label, 0, Qt::AlignVCenter);
    value_row->addStretch(1);
    column->addLayout(value_row);
    column->addStretch(1);
}

void MetricCard::show_band(const QString& band, const QColor& colour) {
    if (band_label == nullptr) {
        auto* mark = new BandMark(this);
        mark->setFont(ui_font(8, true));
        mark->setObjectName(QStringLiteral("band_mark"));
        header_->addWidget(mark, 0, Qt::AlignVCenter);
        band_label = mark;
    }
    // band_label is only ever set to a BandMark, in the branch above, so this cast holds.
    static_cast<BandMark*>(band_label)->set_band(band);
    band_name_ = band;
    set_text_colour(band_label, colour);
}

// The unit is hidden and the tooltip set, but the band mark, if any, is left as it was.
void MetricCard::show_unmeasured(const QString& reason) {
    value_label->setText(QStringLiteral("–"));
    unit_label->hide();
    setToolTip(reason);
}

}  // namespace quorvane
