// The error view: the window's own sentence for each kind of failure, the
// technical message under it, and long words that break instead of being cut.

#include <gtest/gtest.h>

#include "core/config.h"
#include "graphics/paint_toolbox.h"
#include "ui/error_view.h"
#include "ui_test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <memory>
#include <set>
#include <string>

namespace quorvane {
namespace {

// Each FailureKind is paired with a phrase its sentence must contain. The same detail is passed
// for every kind, so any differences in the sentences come from the kind alone.
TEST(FailureSentence, EachKindHasItsOwnPlainSentence) {
    const struct {
        FailureKind kind;
        const char* says;
    } cases[] = {
        {FailureKind::name_not_found, "name could be found"},
        {FailureKind::connection_refused, "refused the connection"},
        {FailureKind::timed_out, "too long to answer"},
        {FailureKind::certificate_rejected, "certificate was not accepted"},
        {FailureKind::handshake_failed, "secure connection to the server could not be set up"},
        {FailureKind::plain_http_answer, "try the address with http:// instead of https://"},
        {FailureKind::handshake_timed_out, "secure connection in time"},
        {FailureKind::connection_reset, "closed the connection"},
        {FailureKind::body_cut_short, "arrived incomplete"},
        {FailureKind::too_many_redirects, "too many times"},
        {FailureKind::protocol_not_allowed, "Only http:// and https://"},
        {FailureKind::not_http, "did not answer like a web server"},
        {FailureKind::other, "could not be completed"},
    };
    // If two kinds produced the same text, this set would end up smaller than the table, and the
    // size check after the loop would fail.
    std::set<QString> sentences;
    for (const auto& c : cases) {
        const QString sentence = failure_sentence(c.kind, "engine detail");
        SCOPED_TRACE(sentence.toStdString());
        EXPECT_TRUE(sentence.contains(QString::fromUtf8(c.says)));
        EXPECT_TRUE(sentence.endsWith(QLatin1Char('.')));
        EXPECT_FALSE(sentence.contains(QStringLiteral("Test failed"))) << "the technical text stays below";
        sentences.insert(sentence);
    }
    EXPECT_EQ(sentences.size(), std::size(cases)) << "no two kinds share a sentence";
    // The sentence for an unreadable address must differ from the generic one for
    // FailureKind::other.
    EXPECT_NE(unreadable_address_sentence(), failure_sentence(FailureKind::other, {}));
}

// For a rejected certificate, the engine's reason after its prefix ends the sentence, and the
// "SSL" prefix must not appear. The third case uses the shorter "SSL: " form of the prefix.
TEST(FailureSentence, ARejectedCertificateSaysWhy) {
    const struct {
        const char* detail;
        const char* reason;
    } cases[] = {
        {"SSL certificate problem: self-signed certificate", "self-signed certificate"},
        {"SSL certificate problem: certificate has expired", "certificate has expired"},
        {"SSL: no alternative certificate subject name matches target host name 'x.test'",
         "no alternative certificate subject name matches target host name 'x.test'"},
    };
    for (const auto& c : cases) {
        const QString sentence = failure_sentence(FailureKind::certificate_rejected, c.detail);
        EXPECT_TRUE(sentence.endsWith(QString::fromUtf8(c.reason) + QStringLiteral("."))) << sentence.toStdString();
        EXPECT_FALSE(sentence.contains(QStringLiteral("SSL"))) << sentence.toStdString();
    }
}

// Widest line the text was laid out in, in pixels.
double widest_line(QTextEdit* text) {
    // Walks every block and each of its laid-out lines, keeping the largest natural width. A word
    // too long to wrap would show up here as a line wider than the viewport.
    double widest = 0;
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
    }
    return widest;
}

TEST(ErrorView, SentenceThenSmallerSelectableMessageAndNothingCut) {
    // The host is 1 + 108 + 8 = 117 characters with no break points. Together with a 600-character
    // run of x, it forces the text boxes to break words instead of clipping them.
    const QString long_host = QStringLiteral("a") + QString(108, QLatin1Char('b')) + QStringLiteral(".example");
    const QString messages[] = {
        QStringLiteral("Test failed: Could not resolve host: short.example"),
        QStringLiteral("Test failed: Could not resolve host: ") + long_host,
        QStringLiteral("Test failed: ") + QString(600, QLatin1Char('x')),
    };
    for (const QString& message : messages) {
        SCOPED_TRACE(message.size());
        std::unique_ptr<QWidget> view(
            make_error_view(failure_sentence(FailureKind::name_not_found, {}), message, nullptr));
        view->resize(1040, 414);
        view->show();
        // Processing events lets layout run, so widths, positions and document sizes are final
        // before they are measured.
        QApplication::processEvents();
        EXPECT_NE(ui_test::find_label(view.get(), QStringLiteral("Test Failed")), nullptr);

        auto* sentence = view->findChild<QTextEdit*>(QStringLiteral("error_sentence"));
        auto* technical = view->findChild<QTextEdit*>(QStringLiteral("error_message"));
        ASSERT_NE(sentence, nullptr);
        ASSERT_NE(technical, nullptr);
        EXPECT_LT(sentence->y(), technical->y());
        EXPECT_EQ(technical->toPlainText(), message);
        // The technical message must use a smaller point size than the sentence and the secondary
        // text colour.
        EXPECT_LT(technical->font().pointSize(), sentence->font().pointSize());
        EXPECT_EQ(technical->palette().color(QPalette::Text), palette_color(Config::color("text_secondary")));
        EXPECT_TRUE(technical->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_TRUE(technical->isReadOnly());

        for (QTextEdit* text : {sentence, technical}) {
            // Each text box stays at most 500 px wide, even though the view is 1040 px wide.
            EXPECT_LE(text->width(), 500);
            // Every line fits the width and every line fits the height.
            EXPECT_LE(widest_line(text), text->viewport()->width());
            // The extra pixel allows for rounding between the document height and the viewport
            // height.
            EXPECT_LE(text->document()->size().height(), text->viewport()->height() + 1);
            // Each box must lie wholly inside the view, so nothing is cut off at the edges.
            EXPECT_TRUE(view->rect().contains(QRect(text->mapTo(view.get(), QPoint(0, 0)), text->size())));
        }
    }
}

}  // namespace
}  // namespace quorvane
