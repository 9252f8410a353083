// What a document makes a browser fetch, read from the tree libgumbo builds
// as a browser's own HTML parser would (scripting on: <noscript> and
// <template> contents load nothing).

#include <gumbo.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "page/css_media.h"
#include "page/css_tokenizer.h"
#include "page/discovery.h"
#include "page/html_nesting.h"
#include "page/html_srcset.h"

namespace quorvane {

namespace {

// libgumbo keeps a record of every parse error unless told not to: a page of
// NUL characters, one error each, would cost some 150 bytes per byte parsed.
GumboOptions parse_options() {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    return options;
}

struct OutputDeleter {
    void operator()(GumboOutput* output) const {
        // The output is freed with options built the same way as those it was parsed with, since
        // gumbo_destroy_output takes the options as well as the tree.
        const GumboOptions options = parse_options();
        gumbo_destroy_output(&options, output);
    }
};

// The five ASCII whitespace characters HTML splits on; a vertical tab is not among them.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Splits on runs of those spaces and keeps no empty words: " icon  shortcut " gives {"icon",
// "shortcut"}, and empty or all-space text gives an empty list.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        if (i > start) out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

// A <template> node carries element data as well, so it is read as an element; a null, text,
// comment or document node gives nullptr.
const GumboElement* element_of(const GumboNode* node) {
    if (node == nullptr || (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)) return nullptr;
    return &node->v.element;
}

// The namespace check keeps an SVG or MathML element that shares a tag with an HTML one from
// matching.
bool is_html(const GumboNode* node, GumboTag tag) {
    const GumboElement* element = element_of(node);
    return element != nullptr && element->tag == tag && element->tag_namespace == GUMBO_NAMESPACE_HTML;
}

// Absent is nullopt, present but empty is an empty view: callers test presence alone for disabled,
// srcdoc, nomodule, async and defer.
std::optional<std::string_view> attribute(const GumboElement& element, const char* name) {
    const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
    if (found == nullptr) return std::nullopt;
    return std::string_view(found->value);
}

std::string attribute_or_empty(const GumboElement& element, const char* name) {
    return std::string(attribute(element, name).value_or(""));
}

// Both an absent and an empty attribute give "", trimmed and lowered otherwise.
std::string lowered_attribute(const GumboElement& element, const char* name) {
    return css_lower(trimmed(attribute(element, name).value_or("")));
}

// An unknown tag (such as picture) has its name taken from the source text, which
// gumbo_tag_from_original_text narrows to the bare name, then lowered.
std::string tag_name(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    GumboStringPiece original = element.original_tag;
    gumbo_tag_from_original_text(&original);
    return css_lower(std::string_view(original.data, original.length));
}

// "Text/CSS; charset=utf-8" gives "text/css"; with no ';' find yields npos and the whole text is
// kept.
std::string mime_essence(std::string_view type) { return css_lower(trimmed(type.substr(0, type.find(';')))); }

// This libgumbo predates <picture>: it is an element of unknown tag, which
// the tree builder treats exactly as the HTML standard treats <picture>.

// The script types a browser runs as classic scripts.
bool is_javascript_type(const std::string& type) {
    // Exact matches only: callers pass a lowered, trimmed essence.
    static const std::set<std::string, std::less<>> TYPES{
        "application/ecmascript", "application/javascript", "application/x-ecmascript",
        "application/x-javascript", "text/ecmascript", "text/javascript", "text/javascript1.0",
        "text/javascript1.1", "text/javascript1.2", "text/javascript1.3", "text/javascript1.4",
        "text/javascript1.5", "text/jscript", "text/livescript", "text/x-ecmascript", "text/x-javascript",
    };
    return TYPES.count(type) > 0;
}

bool font_type_supported(const std::string& type) {
    // Types a font preload may carry and still be fetched; compared after mime_essence has lowered
    // them.
    static const std::set<std::string, std::less<>> TYPES{
        "font/woff2", "font/woff", "font/ttf", "font/otf", "font/collection", "font/sfnt",
        "application/font-woff", "application/font-woff2", "application/x-font-ttf", "application/x-font-opentype",
    };
    return TYPES.count(type) > 0;
}

// Walks one parsed document, filling the HtmlDiscovery it is given: resources, context and inline
// styles as each element is met, then tab icons once every <link rel=icon> is known. add resolves
// against out_.base_url, so that must be set before walk.
class HtmlWalker {
public:
    HtmlWalker(const std::string& document_url, HtmlDiscovery& out) : document_url_(document_url), out_(out) {}

    // Depth-first pre-order: children are pushed last-first so they pop first-to-last, which keeps
    // resources in document order.
    void walk(const GumboNode* root) {
        struct Item {
            const GumboNode* node;
            bool in_head;
        };
        // Iterative: a page nested thousands of elements deep must not exhaust the stack.
        std::vector<Item> stack{{root, false}};
        while (!stack.empty()) {
            // Copied before pop_back, which destroys the stack's element.
            const Item item = stack.back();
            stack.pop_back();
            const GumboElement* element = element_of(item.node);
            if (element == nullptr) {
                // The document node only yields its children; comments and whitespace-only nodes
                // add nothing.
                if (item.node->type == GUMBO_NODE_DOCUMENT) push_children(stack, item.node->v.document.children, false);
                if (item.node->type == GUMBO_NODE_TEXT || item.node->type == GUMBO_NODE_CDATA) text(*item.node);
                continue;
            }
            // Neither is part of the rendered document while scripts run.
            if (is_html(item.node, GUMBO_TAG_TEMPLATE) || is_html(item.node, GUMBO_TAG_NOSCRIPT)) continue;
            // Once inside <head>, every descendant is marked in_head too.
            const bool in_head = item.in_head || is_html(item.node, GUMBO_TAG_HEAD);
            visit(item.node, *element, in_head);
            push_children(stack, element->children, in_head);
        }
        // Icons are added after the walk, since the choice needs every icon link; they land after
        // the other resources unless their URL was already seen.
        for (const IconLink* chosen : tab_icons()) add(ResourceType::icon, chosen->href, false, false, chosen->in_head);
        // DocumentContext wants the characters sorted; seen_characters_ has already kept each one
        // once.
        std::sort(out_.context.characters.begin(), out_.context.characters.end());
    }

private:
    // A reference: the document URL must outlive the walker, as the caller's argument does in
    // discover_in_html.
    const std::string& document_url_;
    HtmlDiscovery& out_;
    // Where each URL found stands in out_.resources: a page that names the
    // same few URLs over and over must not cost a search of the list each time.
    std::map<std::string, std::size_t> index_;
    struct IconLink {
        std::string href;
        bool in_head = false;
        std::vector<std::pair<int, int>> sizes;  // empty: none declared
        bool any_size = false;
    };
    std::vector<IconLink> icons_;
    // One flag per Unicode code point, 0 to 0x10FFFF.
    std::vector<bool> seen_characters_ = std::vector<bool>(0x110000);

    // Text a web font would draw: not a script's or style's source, nor the
    // title, which the browser's own font shows.
    void text(const GumboNode& node) {
        // A parentless node passes, as is_html gives false for null.
        const GumboNode* parent = node.parent;
        if (is_html(parent, GUMBO_TAG_SCRIPT) || is_html(parent, GUMBO_TAG_STYLE) || is_html(parent, GUMBO_TAG_TITLE)) {
            return;
        }
        const std::string_view text(node.v.text.text);
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            // Sequence length from the lead byte; a stray continuation byte (0x80 to 0xBF) counts
            // as a one-byte character of its own value. For "é", C3 A9: length 2, c = 0xC3 & 0x1F
            // = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
            const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            char32_t c = length == 1 ? lead : lead & (0x7F >> length);
            // A sequence cut off by the end of the text keeps the bits read so far; i then passes
            // the end and the loop stops.
            for (int k = 1; k < length && i + k < text.size(); ++k) {
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
            i += static_cast<std::size_t>(length);
            // The bound drops values past 0x10FFFF; non-ASCII is tested as 'x' so only ASCII
            // whitespace is left out.
            if (c < seen_characters_.size() && !seen_characters_[c] && !is_space(static_cast<char>(c < 0x80 ? c : 'x'))) {
                seen_characters_[c] = true;
                out_.context.characters.push_back(c);
            }
        }
    }

    // Item is deduced from the stack's element type, since walk's local struct cannot be named
    // here.
    template <typename Stack, typename Item = typename Stack::value_type>
    static void push_children(Stack& stack, const GumboVector& children, bool in_head) {
        for (unsigned int i = children.length; i > 0; --i) {
            stack.push_back(Item{static_cast<const GumboNode*>(children.data[i - 1]), in_head});
        }
    }

    // The one way a resource is recorded: trimmed, data: URLs counted only, resolved against the
    // base URL, and merged with an earlier use of the same URL.
    void add(ResourceType type, std::string_view reference, bool render_blocking, bool low_priority, bool in_head,
             bool applies = true) {
        const std::string_view text = trimmed(reference);
        if (text.empty()) return;
        // Case-insensitive: "DATA:" counts too; a reference shorter than five characters is
        // compared whole.
        if (css_lower(text.substr(0, 5)) == "data:") {
            ++out_.inline_data_urls;
            return;
        }
        // What blocks the first paint is fetched first, whatever its fetchpriority.
        if (render_blocking) low_priority = false;
        const auto url = resolve_url(out_.base_url, text);
        if (!url) return;
        // The index is inserted only for a new URL, and the current size is where push_back is
        // about to put it.
        const auto [found, first] = index_.try_emplace(*url, out_.resources.size());
        if (!first) {
            // Fetched once; a later use that blocks, or that applies, makes the one fetch do so.
            DiscoveredResource& known = out_.resources[found->second];
            // A blocking use raises the single fetch to blocking and normal priority; in_head is
            // only updated in this case.
            if (render_blocking) {
                known.render_blocking = true;
                known.low_priority = false;
                known.in_head = known.in_head || in_head;
            }
            // A preload as style (applies false) followed by a <link rel=stylesheet> of the same
            // URL makes the one stylesheet apply; the first use's type is kept.
            if (type == ResourceType::stylesheet && applies && known.type == ResourceType::stylesheet) {
                known.applies = true;
            }
            return;
        }
        // The initiator here is always the document; font_family stays empty.
        out_.resources.push_back(
            DiscoveredResource{*url, type, document_url_, render_blocking, low_priority, in_head, applies, {}});
    }

    // Runs for every element, SVG and MathML included, before any namespace check. Ids are kept as
    // written since they are case-sensitive, and a non-blank style attribute is queued as
    // declarations only.
    void note_context(const GumboElement& element) {
        out_.context.tags.insert(tag_name(element));
        if (const auto classes = attribute(element, "class")) {
            for (std::string& c : words(*classes)) out_.context.classes.insert(std::move(c));
        }
        if (const auto id = attribute(element, "id"); id && !id->empty()) out_.context.ids.emplace(*id);
        if (const auto style = attribute(element, "style"); style && !trimmed(*style).empty()) {
            out_.inline_styles.push_back(InlineStyle{std::string(*style), true});
        }
    }

    // loading and fetchpriority are read once here for the tags that use them.
    void visit(const GumboNode* node, const GumboElement& element, bool in_head) {
        note_context(element);
        if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
            svg(element, in_head);
            return;
        }
        // Elements of other foreign namespaces add context only.
        if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return;
        const bool lazy = lowered_attribute(element, "loading") == "lazy";
        const bool low = lowered_attribute(element, "fetchpriority") == "low";
        switch (element.tag) {
            case GUMBO_TAG_LINK: link(element, in_head); break;
            case GUMBO_TAG_SCRIPT: script(element, in_head); break;
            case GUMBO_TAG_STYLE: style(element); break;
            case GUMBO_TAG_IMG: image(node, element, in_head, lazy || low); break;
            case GUMBO_TAG_INPUT:
                if (lowered_attribute(element, "type") == "image") {
                    add(ResourceType::image, attribute_or_empty(element, "src"), false, lazy || low, in_head);
                }
                break;
            case GUMBO_TAG_VIDEO:
                // A poster is not lazy-loaded: only fetchpriority lowers it.
                add(ResourceType::image, attribute_or_empty(element, "poster"), false, low, in_head);
                break;
            case GUMBO_TAG_IFRAME:
                // A srcdoc attribute, even an empty one, wins over src, so nothing is fetched.
                if (!attribute(element, "srcdoc")) {
                    add(ResourceType::document, attribute_or_empty(element, "src"), false, lazy || low, in_head);
                }
                break;
            case GUMBO_TAG_BODY:
            case GUMBO_TAG_TABLE:
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                // The old background attribute is still honoured.
                add(ResourceType::image, attribute_or_empty(element, "background"), false, false, in_head);
                break;
            default: break;
        }
    }

    // SVG's <image> and a <use> of another file; href or its xlink: form.
    void svg(const GumboElement& element, bool in_head) {
        // SVG tags are compared by name as written, lowered; an image or use with no href adds
        // nothing.
        const std::string name = tag_name(element);
        if (name != "image" && name != "use") return;
        const std::string href = std::string(trimmed(attribute(element, "href").value_or("")));
        // A <use> of "#id" points into this document: nothing to fetch.
        if (href.empty() || (name == "use" && href.front() == '#')) return;
        add(ResourceType::image, href, false, false, in_head);
    }

    void link(const GumboElement& element, bool in_head) {
        // rel is a set of space-separated keywords compared in lower case.
        const auto rel_words = words(lowered_attribute(element, "rel"));
        const auto has = [&](std::string_view word) {
            return std::find(rel_words.begin(), rel_words.end(), word) != rel_words.end();
        };
        const std::string href = attribute_or_empty(element, "href");
        // An image preload may name its candidates in imagesrcset alone.
        const bool preloads_srcset = has("preload") && lowered_attribute(element, "as") == "image" &&
                                     !trimmed(attribute(element, "imagesrcset").value_or("")).empty();
        // With no href, only an image preload naming imagesrcset goes on.
        if (trimmed(href).empty() && !preloads_srcset) return;
        // stylesheet wins over preload when both are present; icon is checked on its own, so "icon
        // stylesheet" yields both.
        if (has("stylesheet")) {
            stylesheet(element, href, in_head, has("alternate"));
        } else if (has("preload")) {
            preload(element, href, in_head);
        } else if (has("modulepreload")) {
            const std::string as = lowered_attribute(element, "as");
            // A modulepreload with no as, or as script, fetches a script.
            if (as.empty() || as == "script") add(ResourceType::script, href, false, false, in_head);
        }
        if (has("icon") && !trimmed(href).empty()) icon(element, href, in_head);
    }

    void stylesheet(const GumboElement& element, const std::string& href, bool in_head, bool alternate) {
        // Only an empty type or text/css is a stylesheet; "text/css; charset=x" passes through its
        // essence.
        if (attribute(element, "disabled")) return;
        if (const auto type = attribute(element, "type"); type && !trimmed(*type).empty() &&
                                                          mime_essence(*type) != "text/css") {
            return;
        }
        const bool matches = media_matches(attribute(element, "media").value_or(""));
        const bool low = !matches || alternate || lowered_attribute(element, "fetchpriority") == "low";
        // For media="print": not blocking, low priority, and not applying, yet still fetched; a
        // blocking stylesheet must be in the head, match its media and not be alternate.
        add(ResourceType::stylesheet, href, in_head && matches && !alternate, low, in_head, matches && !alternate);
    }

    void preload(const GumboElement& element, const std::string& href, bool in_head) {
        // Unlike a stylesheet, a preload whose media does not match is not fetched at all.
        if (!media_matches(attribute(element, "media").value_or(""))) return;
        const std::string as = lowered_attribute(element, "as");
        const std::string type = mime_essence(attribute(element, "type").value_or(""));
        const bool typed = !type.empty();
        if (as == "style") {
            // Fetched, not applied: without the script that makes it a stylesheet, its rules load nothing.
            if (!typed || type == "text/css") add(ResourceType::stylesheet, href, false, false, in_head, false);
        } else if (as == "script") {
            // A module type passes as well as the classic script types.
            if (!typed || is_javascript_type(type) || type == "module") add(ResourceType::script, href, false, false, in_head);
        } else if (as == "font") {
            if (!typed || font_type_supported(type)) add(ResourceType::font, href, false, false, in_head);
        } else if (as == "image") {
            if (typed && !image_type_supported(type)) return;
            // choose_image gets imagesrcset, imagesizes and href; nothing is added when it yields
            // none.
            const auto chosen = choose_image(attribute(element, "imagesrcset").value_or(""),
                                             attribute(element, "imagesizes").value_or(""), href);
            if (chosen) add(ResourceType::image, *chosen, false, false, in_head);
        } else if (as == "fetch" || as == "track" || as == "json") {
            add(ResourceType::other, href, false, false, in_head);
        }
        // Any other destination is not a valid preload and a browser skips it.
    }

    void icon(const GumboElement& element, const std::string& href, bool in_head) {
        IconLink link{href, in_head, {}, false};
        // Sizes arrive lowered, so "16X16" reads as 16x16: sscanf gives w 16, x 'x', h 16. Zero,
        // negative or malformed sizes are dropped.
        for (const std::string& size : words(lowered_attribute(element, "sizes"))) {
            if (size == "any") link.any_size = true;
            int w = 0;
            int h = 0;
            char x = '\0';
            if (std::sscanf(size.c_str(), "%d%c%d", &w, &x, &h) == 3 && x == 'x' && w > 0 && h > 0) {
                link.sizes.emplace_back(w, h);
            }
        }
        icons_.push_back(std::move(link));
    }

    // The icons a tab's icon is picked from, as Chromium picks (its tab wants
    // 16 px at 1x and 2x): a scalable "any" one alone; else every icon that
    // declares no size, to learn its size, and the 32 px one; else the
    // smallest from 32 px up, or the largest.
    std::vector<const IconLink*> tab_icons() const {
        // The first "any" icon in document order is the only one fetched.
        for (const IconLink& link : icons_) {
            if (link.any_size) return {&link};
        }
        std::vector<const IconLink*> chosen;
        const IconLink* exact = nullptr;
        const IconLink* best = nullptr;
        int best_size = 0;
        for (const IconLink& link : icons_) {
            if (link.sizes.empty()) {
                chosen.push_back(&link);
                continue;
            }
            for (const auto& [w, h] : link.sizes) {
                const int size = std::max(w, h);
                if (size == 32 && exact == nullptr) exact = &link;
                // For sizes 16, 48, 64: 16 is first, 48 replaces it as the first at 32 or above,
                // and 64 is not smaller, so 48 stays. For 16 and 24 alone, 24 wins as the largest.
                const bool better = best == nullptr || (size >= 32 && (best_size < 32 || size < best_size)) ||
                                    (size < 32 && best_size < 32 && size > best_size);
                if (better) {
                    best = &link;
                    best_size = size;
                }
            }
        }
        // An exact 32 px icon joins the unsized ones; the best one is taken only when there are
        // neither.
        if (exact != nullptr) {
            chosen.push_back(exact);
        } else if (chosen.empty() && best != nullptr) {
            chosen.push_back(best);
        }
        // Pointers into icons_ order as its elements do, so sorting them restores document order.
        std::sort(chosen.begin(), chosen.end());  // document order: icons_ is in it
        return chosen;
    }

    void script(const GumboElement& element, bool in_head) {
        const auto src = attribute(element, "src");
        // Only an external script is fetched: a missing or blank src adds nothing.
        if (!src || trimmed(*src).empty()) return;
        const auto type_attribute = attribute(element, "type");
        const std::string type = css_lower(trimmed(type_attribute.value_or("")));
        bool module = false;
        if (type == "module") {
            module = true;
        } else if (type_attribute && !type.empty() && !is_javascript_type(mime_essence(type))) {
            return;  // a data block or a type no browser runs
        } else if (!type_attribute || type.empty()) {
            // With no type, language="JavaScript1.2" becomes "text/javascript1.2" and runs;
            // language="vbscript" does not.
            if (const auto language = attribute(element, "language"); language && !trimmed(*language).empty() &&
                                                                       !is_javascript_type("text/" + css_lower(trimmed(*language)))) {
                return;
            }
        }
        // A browser that runs modules skips the fallback for those that do not.
        if (!module && attribute(element, "nomodule")) return;
        // Modules are deferred by default; async or defer by presence alone.
        const bool deferred = module || attribute(element, "async") || attribute(element, "defer");
        // Only a head script blocks, unless it is deferred without blocking="render".
        const bool blocking = in_head && (!deferred || lowered_attribute(element, "blocking") == "render");
        add(ResourceType::script, *src, blocking, lowered_attribute(element, "fetchpriority") == "low", in_head);
    }

    void style(const GumboElement& element) {
        // A <style> whose media does not match contributes no CSS at all.
        if (!media_matches(attribute(element, "media").value_or(""))) return;
        std::string css;
        for (unsigned int i = 0; i < element.children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
            // The body is the concatenation of its text children; a blank body is dropped.
            if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA) {
                css += child->v.text.text;
            }
        }
        if (!trimmed(css).empty()) out_.inline_styles.push_back(InlineStyle{std::move(css), false});
    }

    void image(const GumboNode* node, const GumboElement& element, bool in_head, bool low) {
        const GumboNode* parent = node->parent;
        // <picture> is an unknown tag to this libgumbo, so it is recognised by its name as
        // written.
        if (parent != nullptr && is_html(parent, GUMBO_TAG_UNKNOWN) && tag_name(parent->v.element) == "picture") {
            const GumboVector& siblings = parent->v.element.children;
            // Only <source> elements before the <img> are considered, in document order.
            for (unsigned int i = 0; i < siblings.length && siblings.data[i] != node; ++i) {
                const auto* sibling = static_cast<const GumboNode*>(siblings.data[i]);
                if (!is_html(sibling, GUMBO_TAG_SOURCE)) continue;
                const GumboElement& source = sibling->v.element;
                const auto srcset = attribute(source, "srcset");
                if (!srcset || trimmed(*srcset).empty()) continue;
                if (const auto type = attribute(source, "type"); type && !image_type_supported(*type)) continue;
                if (!media_matches(attribute(source, "media").value_or(""))) continue;
                // The first source that has a srcset, a supported type and matching media decides;
                // even when choose_image then yields nothing, the img's own attributes are not
                // used.
                if (const auto chosen = choose_image(*srcset, attribute(source, "sizes").value_or(""), "")) {
                    add(ResourceType::image, *chosen, false, low, in_head);
                }
                return;
            }
        }
        // With no picture, or no source that qualified, the img's own srcset, sizes and src are
        // chosen from.
        const auto chosen = choose_image(attribute(element, "srcset").value_or(""),
                                         attribute(element, "sizes").value_or(""),
                                         attribute(element, "src").value_or(""));
        if (chosen) add(ResourceType::image, *chosen, false, low, in_head);
    }
};

// The first <base href>, read against the document's own URL.
std::string base_url_of(const GumboNode* root, const std::string& document_url) {
    // Depth-first in document order, skipping <template> contents.
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (const GumboElement* element = element_of(node)) {
            if (is_html(node, GUMBO_TAG_TEMPLATE)) continue;
            if (is_html(node, GUMBO_TAG_BASE)) {
                if (const auto href = attribute(*element, "href")) {
                    // A base that does not resolve to http or https leaves the document URL; a
                    // <base> without href is passed over and the search goes on.
                    return resolve_url(document_url, *href).value_or(document_url);
                }
            }
            children = &element->children;
        }
        if (children == nullptr) continue;
        for (unsigned int i = children->length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
    return document_url;
}

}  // namespace

HtmlDiscovery discover_in_html(std::string_view html, const std::string& document_url) {
    HtmlDiscovery out;
    // Nesting deeper than the cap is flattened first; html then views the flattened copy held in
    // the optional, which lives until the function returns.
    const std::optional<FlattenedHtml> flattened = flatten_deep_nesting(html);
    if (flattened) {
        html = flattened->html;
        out.flattened_deep_elements = flattened->flattened_elements;
    }
    const GumboOptions options = parse_options();
    const std::unique_ptr<GumboOutput, OutputDeleter> parsed(
        gumbo_parse_with_options(&options, html.data(), html.size()));
    // A failed parse still yields a usable result whose base is the document URL.
    if (!parsed) {
        out.base_url = document_url;
        return out;
    }
    // The base comes first: the walk resolves every URL against it.
    out.base_url = base_url_of(parsed->document, document_url);
    HtmlWalker(document_url, out).walk(parsed->document);
    return out;
}

}  // namespace quorvane
