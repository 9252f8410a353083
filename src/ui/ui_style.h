#pragma once

// Small helpers shared by the window's widgets: palette colours as Qt values,
// the "Segoe UI" fonts and plain label construction.

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QSize>
#include <QString>

#include <functional>
#include <string_view>

#include "graphics/paint_toolbox.h"  // palette_color, fill_background

class QFrame;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QWidget;

namespace quorvane {

inline QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "Segoe UI" by family name; where it is missing Qt's substitute is used.
QFont ui_font(int point_size, bool bold = false);

// For labels that hold only a symbol: still "Segoe UI" first, but where it is
// missing an emoji family comes before the generic substitute, whose own
// monochrome glyphs (U+26A1 in DejaVu Sans, for one) would otherwise win.
QFont emoji_font(int point_size);

// Inside every card: its content keeps this far from the card's edges.
inline const QMargins CARD_MARGINS(25, 20, 25, 20);

// The window's layouts place their items with explicit spacing only, so a
// new one has none of its own between items.
QVBoxLayout* column_layout(QWidget* owner, const QMargins& margins = {});
QHBoxLayout* row_layout(QWidget* owner, const QMargins& margins = {});

// A plain box in `bg_card`: every card and view of the window starts as one.
QFrame* make_card(QWidget* parent);

// A status view (welcome, loading, error) in the making: fill `stack` top
// to bottom, then finish_status_card puts it centred in a card that fills the
// results area and scrolls, rather than being squeezed, when the window is
// shorter than the content.
struct StatusCard {
    QFrame* card;
    QWidget* group;
    QVBoxLayout* stack;
};
StatusCard make_status_card(const QString& object_name);
// The page to put in the results area; it carries the card's object name.
QWidget* finish_status_card(const StatusCard& status, QWidget* parent);

// The size `compute` gives for `text` in `font` (plus `extra`, which is part
// of the key), remembered for the whole program: measuring shapes the text
// again each time, and a colour emoji decodes its bitmap again, which made
// building a results view cost several frames.
QSize cached_text_size(const QFont& font, const QString& text, const QString& extra,
                       const std::function<QSize()>& compute);

// Text colour of a label (or any widget that draws with WindowText).
void set_text_colour(QWidget* widget, const QColor& colour);

// A label in the given font; the text colour stays the toolkit's default
// unless one is given.
QLabel* make_label(const QString& text, const QFont& font, QWidget* parent = nullptr);
QLabel* make_label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

}  // namespace quorvane
