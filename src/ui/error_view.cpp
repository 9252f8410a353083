#include "ui/error_view.h"

#include "core/config.h"
#include "ui/primary_button.h"
#include "ui/ui_style.h"

#include <QAbstractTextDocumentLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace quorvane {

namespace {

// The widest either text may be; the other-address button is elided at this width minus 60, which
// is 440 px.
constexpr int ERROR_WRAP_WIDTH = 500;

// Read-only text that wraps at word boundaries and, inside a word longer than
// a line (a 110-character host), anywhere; sized to its own lines and
// selectable, unlike a QLabel, which can only wrap between words.
QTextEdit* make_wrapping_text(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* view = new QTextEdit(parent);
    view->setReadOnly(true);
    view->setFocusPolicy(Qt::ClickFocus);  // selectable, but not a stop for Tab
    view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFont(font);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Text, colour);
    // The base colour is the card's, so the read-only edit shows no field of its own behind the
    // text.
    palette.setColor(QPalette::Base, palette_color(Config::color("bg_card")));
    view->setPalette(palette);

    QTextDocument* document = view->document();
    // A zero margin, so the height measured below is the text's own height and nothing more.
    document->setDocumentMargin(0);
    QTextOption option = document->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    // Prefers to break between words and breaks inside a word only when one word alone is wider
    // than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    view->setPlainText(text);  // never markup: the text may come from a server

    // Short texts keep their natural width; longer ones wrap at 500 px. The
    // height is measured on a copy: the view lays its own document out at
    // whatever width it has at the moment.
    const int natural = view->fontMetrics().horizontalAdvance(text) + 2;
    // For example, a text 320 px wide gets 322 px and stays on one line, while a 900 px text gets
    // 500 px and wraps.
    const int width = std::min(ERROR_WRAP_WIDTH, natural);
    // A separate document with the same font, margin and options is laid out at the chosen width.
    // The view's own layout follows whatever width the view has at that moment.
    QTextDocument measure;
    measure.setDefaultFont(font);
    measure.setDocumentMargin(0);
    measure.setDefaultTextOption(option);
    measure.setPlainText(text);
    measure.setTextWidth(width);
    // Rounded up, so a fractional height never loses the bottom of the last line.
    view->setFixedSize(width, static_cast<int>(std::ceil(measure.size().height())));
    return view;
}

std::string_view after_prefix(std::string_view text, std::string_view prefix) {
    // Returns the text unchanged unless it starts with the prefix. For example, "SSL certificate
    // problem: self-signed certificate" becomes "self-signed certificate".
    return text.substr(0, prefix.size()) == prefix ? text.substr(prefix.size()) : text;
}

}  // namespace

QString failure_sentence(FailureKind kind, const std::string& detail) {
    switch (kind) {
        case FailureKind::name_not_found:
            return QStringLiteral("No website by this name could be found. Check the address for typing mistakes.");
        case FailureKind::connection_refused:
            return QStringLiteral("The server refused the connection: nothing is answering at this address.");
        case FailureKind::timed_out:
            return QStringLiteral("The server took too long to answer.");
        case FailureKind::certificate_rejected: {
            // The two prefixes are stripped in turn, so "SSL certificate problem: SSL: x" becomes
            // first "SSL: x" and then "x".
            std::string_view reason = after_prefix(detail, "SSL certificate problem: ");
            reason = after_prefix(reason, "SSL: ");
            return QStringLiteral("The server's security certificate was not accepted: ") +
                   QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size())) + QStringLiteral(".");
        }
        case FailureKind::handshake_failed:
            return QStringLiteral("A secure connection to the server could not be set up.");
        case FailureKind::plain_http_answer:
            return QStringLiteral("The server answered without encryption: try the address with http:// instead of "
                                  "https://.");
        case FailureKind::handshake_timed_out:
            return QStringLiteral("The server did not finish setting up a secure connection in time.");
        case FailureKind::connection_reset:
            return QStringLiteral("The server closed the connection before the page arrived.");
        case FailureKind::body_cut_short:
            return QStringLiteral("The page arrived incomplete: the server stopped sending before its end.");
        case FailureKind::too_many_redirects:
            return QStringLiteral("The website sent the test from one address to the next too many times.");
        case FailureKind::protocol_not_allowed:
            return QStringLiteral("Only http:// and https:// addresses can be tested.");
        case FailureKind::not_http:
            return QStringLiteral("The server did not answer like a web server.");
        // other breaks out of the switch to the general sentence below. That sentence also covers
        // any value that no case above returns for.
        case FailureKind::other:
            break;
    }
    return QStringLiteral("The test could not be completed.");
}

QString unreadable_address_sentence() {
    return QStringLiteral("This address could not be read. Check it for a missing or extra bracket.");
}

std::optional<QString> suggested_address(FailureKind kind, const QString& typed_url) {
    if (kind != FailureKind::plain_http_answer) return std::nullopt;
    const QString secure = QStringLiteral("https://");
    if (typed_url.startsWith(secure, Qt::CaseInsensitive)) return QStringLiteral("http://") + typed_url.mid(secure.size());
    // Typed without a scheme, the engine put https:// in front.
    if (!typed_url.contains(QStringLiteral("://"))) return QStringLiteral("http://") + typed_url;
    return std::nullopt;
}

QWidget* make_error_view(const QString& sentence, const QString& message, QWidget* parent,
                         const ErrorActions& actions) {
    const QColor accent_error = palette_color(Config::color("accent_error"));
    const StatusCard status = make_status_card(QStringLiteral("error_view"));
    QWidget* group = status.group;
    QVBoxLayout* stack = status.stack;
    stack->addWidget(make_label(QStringLiteral("❌"), emoji_font(36), accent_error, group), 0, Qt::AlignHCenter);
    stack->addSpacing(10);
    stack->addWidget(make_label(QStringLiteral("Test Failed"), ui_font(14, true), accent_error, group), 0,
                     Qt::AlignHCenter);
    stack->addSpacing(10);
    QTextEdit* plain =
        make_wrapping_text(sentence, ui_font(11), palette_color(Config::color("text_primary")), group);
    plain->setObjectName(QStringLiteral("error_sentence"));
    stack->addWidget(plain, 0, Qt::AlignHCenter);
    stack->addSpacing(8);
    QTextEdit* technical =
        make_wrapping_text(message, ui_font(9), palette_color(Config::color("text_secondary")), group);
    technical->setObjectName(QStringLiteral("error_message"));
    stack->addWidget(technical, 0, Qt::AlignHCenter);

    // The row is built only when at least one button will be in it. The other-address button needs
    // both its action and a non-empty address.
    if (actions.test_again || (actions.test_other_address && !actions.other_address.isEmpty())) {
        stack->addSpacing(20);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        if (actions.test_other_address && !actions.other_address.isEmpty()) {
            // A long address is shortened on the button, whole in its tooltip.
            auto* other = new PrimaryButton(group, QString(), actions.test_other_address);
            other->setObjectName(QStringLiteral("test_other_address"));
            const QString full = QStringLiteral("Test ") + actions.other_address;
            // Elided in the middle, so "Test " and the end of the address both stay visible. The
            // tooltip holds the bare address, without "Test ".
            other->setText(other->fontMetrics().elidedText(full, Qt::ElideMiddle, ERROR_WRAP_WIDTH - 60));
            other->setToolTip(actions.other_address);
            row->addWidget(other);
        }
        if (actions.test_again) {
            auto* again = new PrimaryButton(group, QStringLiteral("🔁 Test Again"), actions.test_again);
            again->setObjectName(QStringLiteral("test_again"));
            row->addWidget(again);
        }
        stack->addLayout(row);
        // Centres the row of buttons under the texts.
        stack->setAlignment(row, Qt::AlignHCenter);
    }

    return finish_status_card(status, parent);
}

}  // namespace quorvane
