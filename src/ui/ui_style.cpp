/*
 * Builds the window's fonts, layouts without spacing, card frames and plain-text labels. A status
 * card is built in two steps: make_status_card returns a card without a parent that holds an inner
 * group and its column; the caller fills the column; then finish_status_card centres the group and
 * puts the card in a scroll area parented to the window. Each label made here is a TextLabel,
 * whose size hints for one-line plain text go through cached_text_size. That is one process-wide
 * table keyed by font, geometry and text, so a label seen before is not measured again.
 */
#include "ui/ui_style.h"

#include "core/config.h"

#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace quorvane {

QFont ui_font(int point_size, bool bold) {
    QFont font(QStringLiteral("Segoe UI"), point_size);
    font.setBold(bold);
    return font;
}

QFont emoji_font(int point_size) {
    QFont font = ui_font(point_size);
    // The order of the families sets the fallback order, so a symbol missing from the first family
    // is looked up in an emoji family before any generic substitute.
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Segoe UI Emoji"), QStringLiteral("Apple Color Emoji"),
                      QStringLiteral("Noto Color Emoji")});
    return font;
}

namespace {

template <class Layout>
Layout* tight_layout(QWidget* owner, const QMargins& margins) {
    auto* layout = new Layout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    return layout;
}

}  // namespace

QVBoxLayout* column_layout(QWidget* owner, const QMargins& margins) {
    return tight_layout<QVBoxLayout>(owner, margins);
}

QHBoxLayout* row_layout(QWidget* owner, const QMargins& margins) { return tight_layout<QHBoxLayout>(owner, margins); }

QFrame* make_card(QWidget* parent) {
    auto* card = new QFrame(parent);
    fill_background(card, palette_color(Config::color("bg_card")));
    return card;
}

StatusCard make_status_card(const QString& object_name) {
    // The card has no parent yet: finish_status_card gives it to the scroll area, and setWidget
    // takes ownership of it.
    QFrame* card = make_card(nullptr);
    card->setObjectName(object_name);
    auto* group = new QWidget(card);
    auto* stack = column_layout(group);
    return {card, group, stack};
}

QWidget* finish_status_card(const StatusCard& status, QWidget* parent) {
    auto* card_layout = new QVBoxLayout(status.card);
    card_layout->addWidget(status.group, 0, Qt::AlignCenter);
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(status.card->objectName());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // A resizable widget makes the card fill the view, so the card only scrolls once its content
    // needs more height than the view has.
    scroll->setWidgetResizable(true);
    // The viewport gets the card colour too, so any part of the view the card does not cover still
    // matches it.
    fill_background(scroll->viewport(), palette_color(Config::color("bg_card")));
    scroll->setWidget(status.card);
    return scroll;
}

void set_text_colour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

namespace {

// A label whose size, for a one-line plain text, is measured once per font
// and text in the whole program.
class TextLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override { return cached(false); }
    QSize minimumSizeHint() const override { return cached(true); }

private:
    QSize cached(bool minimum) const {
        // Wrapped text, rich text and pixmaps size in ways the key below does not capture, so
        // these fall back to QLabel's own hints without caching.
        if (wordWrap() || textFormat() != Qt::PlainText || !pixmap().isNull())
            return minimum ? QLabel::minimumSizeHint() : QLabel::sizeHint();
        const QMargins m = contentsMargins();
        // Minimum or preferred, the four contents margins, margin and indent all change the hint,
        // so all of them go into the key; a label with indent 4 never shares an entry with the
        // same text at indent 0.
        const QString extra = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                                  .arg(minimum)
                                  .arg(m.left())
                                  .arg(m.top())
                                  .arg(m.right())
                                  .arg(m.bottom())
                                  .arg(margin())
                                  .arg(indent());
        // The lambda runs only on a miss and calls the base class's hints, not these overrides, so
        // it cannot recurse into the cache.
        return cached_text_size(font(), text(), extra,
                                [this, minimum] { return minimum ? QLabel::minimumSizeHint() : QLabel::sizeHint(); });
    }
};

}  // namespace

QSize cached_text_size(const QFont& font, const QString& text, const QString& extra,
                       const std::function<QSize()>& compute) {
    // Most of a view's texts come back in the next one (titles, units,
    // names); the bound keeps a stream of server texts from growing it
    // without end.
    constexpr qsizetype LIMIT = 1024;
    static QHash<QString, QSize> sizes;
    // A control character separates font, extra and text, so two different triples cannot join
    // into the same key.
    const QString key = font.key() + QChar(0x1F) + extra + QChar(0x1F) + text;
    if (const auto found = sizes.constFind(key); found != sizes.cend()) return *found;
    // When the table is full it is emptied whole rather than trimmed: a miss that finds 1024
    // entries clears them and leaves the table holding just the new one.
    if (sizes.size() >= LIMIT) sizes.clear();
    const QSize size = compute();
    sizes.insert(key, size);
    return size;
}

QLabel* make_label(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new TextLabel(parent);
    // Texts come from servers (Server header, error texts) and from the URL
    // field; QLabel would render anything that looks like HTML as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

QLabel* make_label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    QLabel* label = make_label(text, font, parent);
    set_text_colour(label, colour);
    return label;
}

}  // namespace quorvane
