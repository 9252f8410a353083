// What a stylesheet makes a browser fetch: its @imports, one source of each
// @font-face, and the url()s of the rules that apply to the document.

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

#include "page/css_media.h"
#include "page/css_tokenizer.h"
#include "page/discovery.h"
#include "page/html_srcset.h"

namespace quorvane {

namespace {

// The pointers point into `nodes`, which must outlive the result and stay unmodified.
std::vector<const CssNode*> significant(const std::vector<CssNode>& nodes) {
    std::vector<const CssNode*> out;
    for (const CssNode& node : nodes) {
        if (!node.is(CssTokenType::whitespace)) out.push_back(&node);
    }
    return out;
}

// Always returns at least one part: empty input gives one empty part and "a,,b" gives an empty
// middle part. Commas nested inside functions or blocks sit in children and do not split.
std::vector<std::vector<CssNode>> split_on_commas(const std::vector<CssNode>& nodes) {
    std::vector<std::vector<CssNode>> parts(1);
    for (const CssNode& node : nodes) {
        if (node.is(CssTokenType::comma)) {
            parts.emplace_back();
        } else {
            parts.back().push_back(node);
        }
    }
    return parts;
}

bool is_function(const CssNode* node, std::string_view name) {
    // `name` must be given in lowercase; the node's name is lowered before comparing.
    return node->kind == CssNode::Kind::function && css_lower(node->token.value) == name;
}

// The address of url(x), url("x") or src("x").
std::optional<std::string> url_of(const CssNode* node) {
    // An unquoted url(x) is a single url token; a quoted url("x") or src("x") is a function whose
    // first significant child must be a string.
    if (node->is(CssTokenType::url)) return node->token.value;
    if (is_function(node, "url") || is_function(node, "src")) {
        const auto inner = significant(node->children);
        if (!inner.empty() && inner[0]->is(CssTokenType::string)) return inner[0]->token.value;
    }
    return std::nullopt;
}

// Pseudo-classes that only a user's action makes true: a browser fetches
// their images on hover or focus, not while the page loads.
bool needs_user_action(const std::string& pseudo_class) {
    static const std::set<std::string, std::less<>> USER_ACTION{
        "hover", "active", "focus", "focus-within", "focus-visible", "target", "target-within", "visited",
    };
    return USER_ACTION.count(pseudo_class) > 0;
}

// One compound selector such as "a.nav#top". Each part is checked against the document's whole
// sets of tags, ids and classes, not against one element, so it can apply where no single element
// matches.
struct Compound {
    std::optional<std::string> type;
    std::vector<std::string> classes;
    std::optional<std::string> id;
    bool user_action = false;

    bool applies(const DocumentContext& ctx) const {
        if (user_action) return false;
        if (type && ctx.tags.count(*type) == 0) return false;
        if (id && ctx.ids.count(*id) == 0) return false;
        return std::all_of(classes.begin(), classes.end(), [&](const auto& c) { return ctx.classes.count(c) > 0; });
    }
};

// Whitespace and combinators split the selector into compounds; every compound must apply, and how
// they relate is not checked. Example: "ul.menu > li:hover a" fails on "li:hover".
bool complex_selector_applies(const std::vector<CssNode>& selector, const DocumentContext& ctx) {
    Compound compound;
    bool any_part = false;
    bool all_apply = true;
    // Runs for each separator, including the second of " > "; an empty compound is skipped through
    // any_part.
    const auto finish = [&] {
        if (any_part && !compound.applies(ctx)) all_apply = false;
        compound = Compound{};
        any_part = false;
    };
    for (std::size_t i = 0; i < selector.size(); ++i) {
        const CssNode& node = selector[i];
        if (node.is(CssTokenType::whitespace) || node.is_delim('>') || node.is_delim('+') || node.is_delim('~')) {
            finish();
        } else if (node.is(CssTokenType::ident)) {
            // Type names are compared lowercased; ids and classes keep their case.
            compound.type = css_lower(node.token.value);
            any_part = true;
        } else if (node.is_delim('|')) {
            // In "svg|rect" the "svg" read as a type is dropped and "rect" becomes the type.
            compound.type.reset();  // what came before was a namespace
        } else if (node.is(CssTokenType::hash)) {
            compound.id = node.token.value;
            any_part = true;
        } else if (node.is_delim('.') && i + 1 < selector.size() && selector[i + 1].is(CssTokenType::ident)) {
            compound.classes.push_back(selector[++i].token.value);
            any_part = true;
        } else if (node.is(CssTokenType::colon)) {
            if (i + 1 < selector.size() && selector[i + 1].is(CssTokenType::colon)) {
                ++i;  // a pseudo-element: the element's own box decides
            } else if (i + 1 < selector.size() && selector[i + 1].is(CssTokenType::ident) &&
                       needs_user_action(css_lower(selector[i + 1].token.value))) {
                compound.user_action = true;
                any_part = true;
            }
            // Skips the name or function after the colon, so ":first-child" or ":not(.x)" adds
            // nothing and "before" in "::before" is not read as a type.
            if (i + 1 < selector.size() &&
                (selector[i + 1].is(CssTokenType::ident) || selector[i + 1].kind == CssNode::Kind::function)) {
                ++i;
            }
        }
        // Attribute selectors, functional pseudo-classes and '&' are not checked.
    }
    finish();
    return all_apply;
}

bool selector_list_applies(const std::vector<CssNode>& prelude, const DocumentContext& ctx) {
    // An empty prelude gives one empty selector, which applies, because finish ignores a compound
    // with no parts.
    const auto selectors = split_on_commas(prelude);
    return std::any_of(selectors.begin(), selectors.end(),
                       [&](const auto& selector) { return complex_selector_applies(selector, ctx); });
}

bool font_format_supported(const std::string& format) {
    static const std::set<std::string, std::less<>> SUPPORTED{
        "woff2", "woff", "truetype", "opentype", "collection",
        "woff2-variations", "woff-variations", "truetype-variations", "opentype-variations",
    };
    return SUPPORTED.count(css_lower(format)) > 0;
}

bool font_tech_supported(const std::string& tech) {
    static const std::set<std::string, std::less<>> SUPPORTED{
        "features-opentype", "features-aat", "color-colrv0", "color-colrv1", "color-sbix", "color-cbdt",
        "variations", "palettes",
    };
    return SUPPORTED.count(css_lower(tech)) > 0;
}

// The words of a format() or tech() hint: strings or identifiers.
std::vector<std::string> hint_words(const CssNode& hint) {
    std::vector<std::string> words;
    for (const CssNode* node : significant(hint.children)) {
        if (node->is(CssTokenType::string) || node->is(CssTokenType::ident)) words.push_back(node->token.value);
    }
    return words;
}

// Each hint after the URL must be format() or tech(): format needs one supported word, tech needs
// all words supported, any other hint rejects the source. A source without hints is accepted.
bool font_source_supported(const std::vector<const CssNode*>& hints) {
    for (const CssNode* hint : hints) {
        const auto words = hint_words(*hint);
        if (is_function(hint, "format")) {
            if (words.empty() || std::none_of(words.begin(), words.end(), font_format_supported)) return false;
        } else if (is_function(hint, "tech")) {
            if (words.empty() || !std::all_of(words.begin(), words.end(), font_tech_supported)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// A font-family list: each entry a string, or identifiers joined by spaces.
void add_families(const std::vector<CssNode>& value, std::set<std::string>& out) {
    for (const auto& entry : split_on_commas(value)) {
        std::string name;
        for (const CssNode* node : significant(entry)) {
            if (node->is(CssTokenType::string)) {
                name = node->token.value;
                break;
            }
            if (!node->is(CssTokenType::ident)) {
                name.clear();
                break;
            }
            if (!name.empty()) name += ' ';
            name += node->token.value;
        }
        if (!name.empty()) out.insert(css_lower(name));
    }
}

// The font shorthand: the family list follows the size (and line height).
void add_shorthand_families(const std::vector<CssNode>& value, std::set<std::string>& out) {
    // The last number, dimension, percentage, function or '/' before the first comma ends the
    // size. Example: "italic bold 16px/1.5 Georgia, serif" passes the tokens after "1.5", giving
    // "georgia" and "serif". With nothing after the size, no family is added.
    std::size_t after_size = value.size();
    for (std::size_t i = 0; i < value.size(); ++i) {
        const CssNode& node = value[i];
        if (node.is(CssTokenType::comma)) break;
        if (node.is(CssTokenType::dimension) || node.is(CssTokenType::percentage) ||
            node.is(CssTokenType::number) || node.kind == CssNode::Kind::function || node.is_delim('/')) {
            after_size = i + 1;
        }
    }
    if (after_size >= value.size()) return;
    add_families({value.begin() + static_cast<std::ptrdiff_t>(after_size), value.end()}, out);
}

// The default covers every code point and stands for the whole range.
struct CodePointRange {
    char32_t first = 0;
    char32_t last = 0x10FFFF;
};

// One unicode-range entry rebuilt from its tokens, as the syntax reads a
// <urange>: "U+0-7F", "u+4??", "U+1F600".
std::optional<CodePointRange> code_point_range(const std::vector<const CssNode*>& parts) {
    std::string text;
    for (const CssNode* node : parts) {
        // The tokenizer splits "U+0-7F" into identifiers, numbers and dimensions; numbers
        // contribute their source text, dimensions their source text plus unit, so the original
        // characters are rebuilt.
        if (node->kind != CssNode::Kind::token) return std::nullopt;
        const CssToken& t = node->token;
        if (t.type == CssTokenType::ident || t.type == CssTokenType::delim) {
            text += t.value;
        } else if (t.type == CssTokenType::number) {
            text += t.representation;
        } else if (t.type == CssTokenType::dimension) {
            text += t.representation + t.value;
        } else {
            return std::nullopt;
        }
    }
    text = css_lower(text);
    if (text.size() < 3 || text.compare(0, 2, "u+") != 0) return std::nullopt;
    // Reads at most six characters; only the start of a range may hold '?'.
    const auto hex_run = [&](std::size_t& i, bool wildcards) {
        std::string run;
        while (i < text.size() && run.size() < 6 &&
               (std::isxdigit(static_cast<unsigned char>(text[i])) || (wildcards && text[i] == '?'))) {
            run += text[i++];
        }
        return run;
    };
    std::size_t i = 2;
    const std::string start = hex_run(i, true);
    if (start.empty()) return std::nullopt;
    CodePointRange range;
    if (start.find('?') != std::string::npos) {
        if (start.find_first_not_of('?', start.find('?')) != std::string::npos || i != text.size()) return std::nullopt;
        std::string low = start;
        std::string high = start;
        std::replace(low.begin(), low.end(), '?', '0');
        std::replace(high.begin(), high.end(), '?', 'f');
        range = {static_cast<char32_t>(std::stoul(low, nullptr, 16)), static_cast<char32_t>(std::stoul(high, nullptr, 16))};
    } else {
        range.first = range.last = static_cast<char32_t>(std::stoul(start, nullptr, 16));
        if (i < text.size()) {
            // Only a '-' may follow the start; a seventh hex digit also leaves text unread and
            // rejects the entry.
            if (text[i++] != '-') return std::nullopt;
            const std::string end = hex_run(i, false);
            if (end.empty() || i != text.size()) return std::nullopt;
            range.last = static_cast<char32_t>(std::stoul(end, nullptr, 16));
        }
    }
    // "u+110000" or "u+80-7f" is invalid.
    if (range.last > 0x10FFFF || range.first > range.last) return std::nullopt;
    return range;
}

// Whether a face's unicode-range covers a character of the document; an
// invalid descriptor is ignored, leaving the whole range.
bool covers_document_text(const std::vector<CssNode>& unicode_range, const DocumentContext& ctx) {
    std::vector<CodePointRange> ranges;
    // One invalid entry discards the whole descriptor; a face without unicode-range splits into
    // one empty entry, which is invalid, so it too gets the whole range.
    for (const auto& entry : split_on_commas(unicode_range)) {
        const auto range = code_point_range(significant(entry));
        if (!range) {
            ranges = {CodePointRange{}};
            break;
        }
        ranges.push_back(*range);
    }
    if (ranges.empty()) ranges.push_back(CodePointRange{});
    // ctx.characters must be sorted ascending. Example: characters {0x41, 0x4E2D} and range
    // 0x4E00-0x9FFF: lower_bound finds 0x4E2D, which is at most 0x9FFF, so the face is needed.
    // With no characters no face is covered.
    return std::any_of(ranges.begin(), ranges.end(), [&](const CodePointRange& range) {
        const auto at = std::lower_bound(ctx.characters.begin(), ctx.characters.end(), range.first);
        return at != ctx.characters.end() && *at <= range.last;
    });
}

// Keeps references to the base URL, initiator and context, which must outlive the walker. seen_
// drops a URL already found in any of its lists, so a URL goes only into the first list that meets
// it.
class CssWalker {
public:
    CssWalker(const std::string& base, const std::string& initiator, const DocumentContext& ctx)
        : base_(base), initiator_(initiator), ctx_(ctx) {}

    void stylesheet(std::vector<CssRule> rules) {
        bool imports_allowed = true;
        rule_list(rules, imports_allowed, true);
    }

    void style_attribute(const std::vector<CssNode>& declarations) { style_block(declarations, true); }

    // Moves the results out; call it once, after the stylesheet or style attribute.
    CssDiscovery take() { return std::move(out_); }

private:
    const std::string& base_;
    const std::string& initiator_;
    const DocumentContext& ctx_;
    CssDiscovery out_;
    std::set<std::string> seen_;

    // Leading whitespace is trimmed; "data:" URLs, matched in any case, are only counted;
    // references that do not resolve against base_, and duplicates, are dropped.
    void add(std::vector<DiscoveredResource>& list, ResourceType type, const std::string& reference,
             bool render_blocking, bool low_priority, bool applies = true, const std::string& family = {}) {
        std::string_view text = reference;
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) {
            text.remove_prefix(1);
        }
        if (text.empty()) return;
        if (css_lower(text.substr(0, 5)) == "data:") {
            ++out_.inline_data_urls;
            return;
        }
        const auto url = resolve_url(base_, text);
        if (!url || !seen_.insert(*url).second) return;
        list.push_back(DiscoveredResource{*url, type, initiator_, render_blocking, low_priority, false, applies, family});
    }

    void rule_list(const std::vector<CssRule>& rules, bool& imports_allowed, bool applies) {
        for (const CssRule& rule : rules) {
            if (!rule.at_rule) {
                // Any style rule ends the place where @import is allowed, as does any other
                // at-rule except @charset and a block-less @layer.
                imports_allowed = false;
                style_block(rule.block, applies && selector_list_applies(rule.prelude, ctx_));
                continue;
            }
            if (rule.name == "import") {
                // An @import after other rules, or inside a group, is ignored.
                if (imports_allowed && applies) import(rule.prelude);
                continue;
            }
            if (rule.name == "charset" || (rule.name == "layer" && !rule.has_block)) continue;
            imports_allowed = false;
            // Other statement at-rules load nothing.
            if (!rule.has_block) continue;
            if (rule.name == "media") {
                group(rule.block, applies && media_query_list_matches(rule.prelude));
            } else if (rule.name == "supports" || rule.name == "layer" || rule.name == "container" ||
                       rule.name == "scope" || rule.name == "starting-style" || rule.name == "document" ||
                       rule.name == "-moz-document") {
                // These groups are taken to apply; their conditions are not evaluated.
                group(rule.block, applies);
            } else if (rule.name == "font-face") {
                if (applies) font_face(rule.block);
            }
            // @keyframes, @page, @counter-style and the rest load nothing at first paint.
        }
    }

    void group(const std::vector<CssNode>& block, bool applies) {
        // A nested rule list is parsed from the block; @import is never allowed inside it.
        bool imports_allowed = false;
        rule_list(parse_css_rule_list(block), imports_allowed, applies);
    }

    // The target is url(), src() or a bare string. layer and supports() are dropped and the rest
    // is joined by single spaces into a media query list; an import that does not match is still
    // listed, as non-blocking, low priority and not applying.
    void import(const std::vector<CssNode>& prelude) {
        const auto parts = significant(prelude);
        if (parts.empty()) return;
        std::optional<std::string> target = url_of(parts[0]);
        if (!target && parts[0]->is(CssTokenType::string)) target = parts[0]->token.value;
        if (!target) return;
        std::vector<CssNode> media;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const CssNode* node = parts[i];
            const bool layer = (node->is(CssTokenType::ident) && css_lower(node->token.value) == "layer") ||
                               is_function(node, "layer");
            if (layer || is_function(node, "supports")) continue;
            if (!media.empty()) {
                CssNode space;
                space.token.type = CssTokenType::whitespace;
                media.push_back(std::move(space));
            }
            media.push_back(*node);
        }
        const bool matches = media_query_list_matches(media);
        add(out_.imports, ResourceType::stylesheet, *target, matches, !matches, matches);
    }

    // A later declaration of the same name replaces an earlier one. A family list with more than
    // one name leaves the face without a family. Only the first usable source is added: local()
    // and sources with unsupported hints are skipped.
    void font_face(const std::vector<CssNode>& block) {
        std::string family;
        std::vector<CssNode> src;
        std::vector<CssNode> unicode_range;
        for_each_declaration(block, [&](const std::string& name, const std::vector<CssNode>& value) {
            if (name == "font-family") {
                std::set<std::string> families;
                add_families(value, families);
                if (families.size() == 1) family = *families.begin();
            } else if (name == "src") {
                src = value;
            } else if (name == "unicode-range") {
                unicode_range = value;
            }
        });
        if (family.empty()) return;  // a face without a family is invalid
        // A browser loads a face only for text it would draw.
        if (!covers_document_text(unicode_range, ctx_)) return;
        for (const auto& entry : split_on_commas(src)) {
            const auto parts = significant(entry);
            if (parts.empty()) continue;
            const auto target = url_of(parts[0]);
            if (!target) continue;  // local(): an installed font, no fetch
            if (!font_source_supported({parts.begin() + 1, parts.end()})) continue;
            add(out_.fonts, ResourceType::font, *target, false, false, true, family);
            return;
        }
    }

    // Declarations and nested rules of a style rule's block.
    void style_block(const std::vector<CssNode>& block, bool applies) {
        // Top-level semicolons end declarations; a curly block takes the tokens before it as its
        // prelude. The last segment needs no semicolon.
        std::vector<CssNode> segment;
        for (const CssNode& node : block) {
            if (node.is(CssTokenType::semicolon)) {
                declaration(segment, applies);
                segment.clear();
            } else if (node.is_block(CssTokenType::open_curly)) {
                nested_rule(segment, node.children, applies);
                segment.clear();
            } else {
                segment.push_back(node);
            }
        }
        declaration(segment, applies);
    }

    // Nested @media, @supports, @layer, @container and @scope keep the block; other nested
    // at-rules are dropped. A nested selector such as "&:hover" fails through its :hover, since
    // '&' itself is not checked.
    void nested_rule(const std::vector<CssNode>& prelude, const std::vector<CssNode>& block, bool applies) {
        const auto parts = significant(prelude);
        if (!parts.empty() && parts[0]->is(CssTokenType::at_keyword)) {
            const std::string name = css_lower(parts[0]->token.value);
            if (name == "media") {
                // The query is every node after the at-keyword, whitespace included.
                const std::vector<CssNode> query(prelude.begin() + (parts[0] - prelude.data()) + 1, prelude.end());
                style_block(block, applies && media_query_list_matches(query));
            } else if (name == "supports" || name == "layer" || name == "container" || name == "scope") {
                style_block(block, applies);
            }
            return;
        }
        style_block(block, applies && selector_list_applies(prelude, ctx_));
    }

    template <typename Visit>
    static void for_each_declaration(const std::vector<CssNode>& block, Visit visit) {
        std::vector<CssNode> segment;
        const auto flush = [&] {
            const auto parts = significant(segment);
            // A declaration must start with an identifier and a colon, ignoring whitespace; its
            // value is everything after the first colon, "!important" included, and its name is
            // passed lowercased.
            if (parts.size() >= 2 && parts[0]->is(CssTokenType::ident) && parts[1]->is(CssTokenType::colon)) {
                const auto colon = std::find_if(segment.begin(), segment.end(),
                                                [](const CssNode& n) { return n.is(CssTokenType::colon); });
                visit(css_lower(parts[0]->token.value), std::vector<CssNode>(colon + 1, segment.end()));
            }
            segment.clear();
        };
        for (const CssNode& node : block) {
            if (node.is(CssTokenType::semicolon)) {
                flush();
            } else {
                segment.push_back(node);
            }
        }
        flush();
    }

    void declaration(const std::vector<CssNode>& segment, bool applies) {
        // A rule that does not apply adds neither families nor images.
        if (!applies) return;
        for_each_declaration(segment, [&](const std::string& name, const std::vector<CssNode>& value) {
            if (name == "font-family") add_families(value, out_.font_families_used);
            if (name == "font") add_shorthand_families(value, out_.font_families_used);
            // Families usually reach font-family through var(); which custom
            // property a declaration takes is not followed, so a family named
            // by any custom property in use counts.
            if (name.rfind("--", 0) == 0) add_families(value, out_.font_families_used);
            // Every declaration is searched, so url()s in cursor, mask or custom properties count
            // as images too.
            images_in(value);
        });
    }

    // Recurses into function and block children, so url()s at any depth are found; an image-set
    // counts as one choice.
    void images_in(const std::vector<CssNode>& value) {
        for (const CssNode& node : value) {
            if (const auto target = url_of(&node)) {
                add(out_.images, ResourceType::image, *target, false, false);
            } else if (is_function(&node, "image-set") || is_function(&node, "-webkit-image-set")) {
                image_set(node);
            } else if (node.kind != CssNode::Kind::token) {
                images_in(node.children);
            }
        }
    }

    // image-set(): the option a 1x screen takes among those of a supported type.
    void image_set(const CssNode& node) {
        std::vector<std::string> targets;
        std::vector<double> densities;
        for (const auto& option : split_on_commas(node.children)) {
            const auto parts = significant(option);
            if (parts.empty()) continue;
            std::optional<std::string> target = url_of(parts[0]);
            if (!target && parts[0]->is(CssTokenType::string)) target = parts[0]->token.value;
            if (!target) continue;
            double density = 1.0;
            bool supported = true;
            for (std::size_t i = 1; i < parts.size(); ++i) {
                const CssNode* part = parts[i];
                if (part->is(CssTokenType::dimension)) {
                    const std::string unit = css_lower(part->token.value);
                    if (unit == "x" || unit == "dppx") density = part->token.number;
                    else if (unit == "dpi") density = part->token.number / 96.0;
                    else if (unit == "dpcm") density = part->token.number * 2.54 / 96.0;
                } else if (is_function(part, "type")) {
                    const auto words = hint_words(*part);
                    supported = !words.empty() && image_type_supported(words.front());
                }
            }
            // An option with an unsupported type() is dropped before picking, so targets and
            // densities stay aligned for the index pick_for_screen returns.
            if (!supported) continue;
            targets.push_back(*target);
            densities.push_back(density);
        }
        if (const auto pick = pick_for_screen(densities)) add(out_.images, ResourceType::image, targets[*pick], false, false);
    }
};

}  // namespace

CssDiscovery discover_in_css(std::string_view css, const std::string& stylesheet_url, const DocumentContext& ctx) {
    // A stylesheet resolves its URLs against its own address and is their initiator.
    CssWalker walker(stylesheet_url, stylesheet_url, ctx);
    walker.stylesheet(parse_css_stylesheet(css));
    return walker.take();
}

CssDiscovery discover_in_stylesheet(std::string_view css, const DiscoveredResource& stylesheet,
                                    const DocumentContext& ctx) {
    CssDiscovery found = discover_in_css(css, stylesheet.url, ctx);
    // An import blocks rendering only if its parent does, is low priority if either is, applies
    // only if both do, and takes the parent's place in the head.
    for (DiscoveredResource& import : found.imports) {
        import.render_blocking = import.render_blocking && stylesheet.render_blocking;
        import.low_priority = import.low_priority || stylesheet.low_priority;
        import.applies = import.applies && stylesheet.applies;
        import.in_head = stylesheet.in_head;
    }
    // A stylesheet that does not apply contributes no fonts, images or families; its imports stay,
    // marked as not applying.
    if (!stylesheet.applies) {
        found.fonts.clear();
        found.images.clear();
        found.font_families_used.clear();
        found.inline_data_urls = 0;
    }
    return found;
}

// Each inline style gets its own walker using the document's base URL and the document as
// initiator. One seen set covers imports, fonts and images, so a URL kept in one list is left out
// of the later ones.
CssDiscovery discover_in_inline_styles(const HtmlDiscovery& html, const std::string& document_url) {
    CssDiscovery merged;
    std::set<std::string> seen;
    const auto append = [&](std::vector<DiscoveredResource>& to, std::vector<DiscoveredResource>& from) {
        for (auto& resource : from) {
            if (seen.insert(resource.url).second) to.push_back(std::move(resource));
        }
    };
    for (const InlineStyle& style : html.inline_styles) {
        CssWalker walker(html.base_url, document_url, html.context);
        if (style.declarations_only) {
            walker.style_attribute(parse_css_component_values(style.css));
        } else {
            walker.stylesheet(parse_css_stylesheet(style.css));
        }
        CssDiscovery found = walker.take();
        append(merged.imports, found.imports);
        append(merged.fonts, found.fonts);
        append(merged.images, found.images);
        merged.font_families_used.insert(found.font_families_used.begin(), found.font_families_used.end());
        merged.inline_data_urls += found.inline_data_urls;
    }
    return merged;
}

bool font_is_used(const DiscoveredResource& font, const std::set<std::string>& families_used) {
    // Families are stored lowercased, so the face's family is lowered to match.
    return families_used.count(css_lower(font.font_family)) > 0;
}

}  // namespace quorvane
