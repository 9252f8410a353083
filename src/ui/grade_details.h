#pragma once

#include <QWidget>

#include "core/grade_explanation.h"

class QLabel;
class QToolButton;

namespace quorvane {

// A line under the results' info line ("▸ Why grade B?") that opens on a
// click, or Space, into the points each figure earned and how they make the
// grade; a second click closes it.
class GradeDetails : public QWidget {
    Q_OBJECT
public:
    // `grade` is the result's own, as its badge shows it.
    GradeDetails(const GradeExplanation& explanation, const QString& grade, QWidget* parent);

    QToolButton* toggle() const { return toggle_; }
    QLabel* lines() const { return lines_; }
    bool is_open() const;

    // The explanation as one text, a line per figure; the badge's tooltip too.
    static QString text_of(const GradeExplanation& explanation);

private:
    void set_open(bool open);

    QString grade_;
    QToolButton* toggle_ = nullptr;
    QLabel* lines_ = nullptr;
};

}  // namespace quorvane
