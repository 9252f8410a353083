/*
 * Scans HTML text for tags without building a tree, keeping a stack of open element names, and
 * when a start tag would push that stack past the depth cap it writes a matching end tag straight
 * after the start tag so the element holds nothing. Comments, "<!" and "<?" constructs and the
 * bodies of raw-text elements are skipped, so markup inside them never counts. Output is built
 * lazily: text is copied into the result only when an element is closed, and the untouched tail is
 * appended at the end. When no element is closed, no copy is made and the caller gets nothing.
 */
#include "page/html_nesting.h"

#include <algorithm>
#include <array>
#include <vector>

#include "page/css_tokenizer.h"

namespace quorvane {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Elements that never hold children, or whose end tags are optional and so
// rarely nest (a page of unclosed <p> or <li> is flat in the tree).
bool opens_no_level(std::string_view name) {
    // Compared exactly against names that name_at has already lower-cased, so "<BR>" and "<br>"
    // both match.
    static constexpr std::array<std::string_view, 39> NAMES{
        "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track",
        "wbr", "param", "keygen", "frame", "basefont", "bgsound", "p", "li", "dt", "dd", "option",
        "optgroup", "tr", "td", "th", "thead", "tbody", "tfoot", "rb", "rt", "rtc", "rp", "html", "head",
        "body", "colgroup", "caption",
    };
    return std::find(NAMES.begin(), NAMES.end(), name) != NAMES.end();
}

// Elements whose contents are text up to their own end tag.
bool holds_raw_text(std::string_view name) {
    static constexpr std::array<std::string_view, 9> NAMES{
        "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext",
    };
    return std::find(NAMES.begin(), NAMES.end(), name) != NAMES.end();
}

class TagScanner {
public:
    // html_ is a view, so the caller's string must outlive the scanner; run reads the members
    // without resetting them, so one scanner serves one call.
    TagScanner(std::string_view html, std::size_t max_depth) : html_(html), max_depth_(max_depth) {}

    std::optional<FlattenedHtml> run() {
        while (pos_ < html_.size()) {
            const std::size_t lt = html_.find('<', pos_);
            if (lt == std::string_view::npos) break;
            pos_ = lt;
            // A '<' as the last character gets '\0' here, which falls through to the plain-text
            // branch and just advances.
            const char next = lt + 1 < html_.size() ? html_[lt + 1] : '\0';
            // Checked before the generic '!' case so a comment ends at "-->" and not at a '>'
            // inside it.
            if (html_.compare(lt, 4, "<!--") == 0) {
                skip_past("-->", lt + 4);
            } else if (next == '!' || next == '?') {
                skip_past(">", lt + 1);
            } else if (next == '/') {
                end_tag();
            } else if (is_letter(next)) {
                start_tag();
            } else {
                // A '<' followed by anything else is text, as in "a < b".
                ++pos_;
            }
        }
        if (flattened_ == 0) return std::nullopt;
        out_.append(html_.substr(copied_));
        return FlattenedHtml{std::move(out_), flattened_};
    }

private:
    std::string_view html_;
    std::size_t max_depth_;
    std::size_t pos_ = 0;
    std::size_t copied_ = 0;  // html_ up to here is in out_ (only once a tag was dropped)
    std::string out_;
    int flattened_ = 0;
    // Stack of lower-cased names of elements still open, never longer than max_depth_.
    std::vector<std::string> open_;

    void skip_past(std::string_view marker, std::size_t from) {
        const std::size_t end = html_.find(marker, from);
        // An unterminated construct moves pos_ to the end, which ends the scan in run.
        pos_ = end == std::string_view::npos ? html_.size() : end + marker.size();
    }

    // The name runs up to whitespace, '/', '>' or the end, e.g. "<DIV class=x>" read from just
    // after '<' gives "div".
    std::string name_at(std::size_t from) const {
        std::size_t end = from;
        while (end < html_.size() && !is_space(html_[end]) && html_[end] != '/' && html_[end] != '>') ++end;
        return css_lower(html_.substr(from, end - from));
    }

    // Past the tag's '>', quoted attribute values read whole; whether it ended "/>".
    bool skip_tag() {
        char quote = '\0';
        while (pos_ < html_.size()) {
            const char c = html_[pos_++];
            if (quote != '\0') {
                if (c == quote) quote = '\0';
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                // pos_ is already past '>', so pos_ - 2 is the character before it, as in "<br/>".
                return pos_ >= 2 && html_[pos_ - 2] == '/';
            }
        }
        return false;
    }

    void end_tag() {
        const std::string name = name_at(pos_ + 2);
        skip_tag();
        // Searched from the top of the stack; erase drops the match and everything opened after
        // it, e.g. [div, span, b] with "</span>" leaves [div]. An end tag with no match is
        // ignored.
        const auto found = std::find(open_.rbegin(), open_.rend(), name);
        if (found != open_.rend()) open_.erase(std::next(found).base(), open_.end());
    }

    void start_tag() {
                const std::string name = name_at(pos_ + 1);
        const bool self_closing = skip_tag();
        // Tested before self_closing, so "<script/>" still skips text up to "</script>".
        if (holds_raw_text(name)) {
            skip_raw_text(name);
            return;
        }
        if (self_closing || opens_no_level(name)) return;
        // With a cap of 512, 512 names may be open and the 513th start tag is closed at once.
        if (open_.size() < max_depth_) {
            open_.push_back(name);
            return;
        }
        // Closed at once, as a browser's capped tree makes it a sibling of what it would have held.
        out_.append(html_.substr(copied_, pos_ - copied_));
        out_ += "</" + name + ">";
        copied_ = pos_;
        ++flattened_;
    }

    void skip_raw_text(const std::string& name) {
        // plaintext has no end tag, so the rest of the document is text.
        if (name == "plaintext") {
            pos_ = html_.size();
            return;
        }
        while (pos_ < html_.size()) {
            const std::size_t lt = html_.find("</", pos_);
            if (lt == std::string_view::npos) {
                pos_ = html_.size();
                return;
            }
            // pos_ moves past "</" so a non-matching end tag, e.g. "</b>" inside a script, resumes
            // the search after it.
            pos_ = lt + 2;
            if (name_at(pos_) == name) {
                skip_tag();
                return;
            }
        }
    }
};

}  // namespace

std::optional<FlattenedHtml> flatten_deep_nesting(std::string_view html, std::size_t max_depth) {
    return TagScanner(html, max_depth).run();
}

}  // namespace quorvane
