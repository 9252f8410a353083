#pragma once

#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;

namespace quorvane {

// One metric tile: symbol and title on top, the value large with its unit.
class MetricCard : public QFrame {
    Q_OBJECT
public:
    // Symbols differ in height from font to font (⏱️ and ⏲️ stand taller), so
    // each sits in a box of this height and every card's title and value
    // line up with its neighbours'.
    static constexpr int SYMBOL_BOX_HEIGHT = 28;

    MetricCard(QWidget* parent, const QString& title, const QString& value, const QString& unit,
               const QString& symbol = QStringLiteral("📊"));

    // For a reading that could not be made: "–" in place of the number, no
    // unit, and `reason` as the card's tooltip.
    void show_unmeasured(const QString& reason);

    // A small mark beside the title: the grade band the value falls in
    // ("good", "needs work", "poor") in its colour.
    void show_band(const QString& band, const QColor& colour);

    QLabel* value_label = nullptr;
    QLabel* title_label = nullptr;
    QLabel* unit_label = nullptr;
    QLabel* symbol_label = nullptr;
    QLabel* band_label = nullptr;  // null until show_band; the dot alone when narrow
    const QString& band_name() const { return band_name_; }

private:
    QHBoxLayout* header_ = nullptr;
    QString band_name_;
};

}  // namespace quorvane
