#pragma once

#include <QFrame>

class QLabel;

namespace quorvane {

// One metric tile: symbol and title on top, the value large with its unit.
class MetricCard : public QFrame {
    Q_OBJECT
public:
    MetricCard(QWidget* parent, const QString& title, const QString& value, const QString& unit,
               const QString& symbol = QStringLiteral("📊"));

    QLabel* value_label = nullptr;
    QLabel* title_label = nullptr;
    QLabel* unit_label = nullptr;
    QLabel* symbol_label = nullptr;
};

}  // namespace quorvane
