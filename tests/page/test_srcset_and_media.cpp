/*
 * These tests check how the discovery screen, 1366 by 768 pixels at 1x with 16px to the em, reads
 * media queries, sizes lists, srcset candidates, image MIME types and CSS lengths. Each
 * parameterized suite pairs an input with the result expected on that screen and names its tests
 * by index. The media and sizes suites share a viewport: "50vw" is 683 and "20em" is 320 in both,
 * so their expected values can be checked by hand from these two numbers.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "page/css_media.h"
#include "page/html_srcset.h"

namespace quorvane {
namespace {

struct MediaCase {
    std::string query;
    bool matches;  // on a 1366 x 768 screen at 1x
};

class MediaQueryTest : public testing::TestWithParam<MediaCase> {};

// The query is streamed so that a failure shows which case it was.
TEST_P(MediaQueryTest, MatchesTheDiscoveryScreen) {
    EXPECT_EQ(media_matches(GetParam().query), GetParam().matches) << GetParam().query;
}

// Worked cases: 85.375em times 16 is 1366px, so max-width matches exactly. 1366/768 is about
// 1.7786, just above 16/9, about 1.7778, so min-aspect-ratio 16/9 matches. calc(1000px + 20em) is
// 1320px, no more than 1366. A unitless 100 is not a length, so it fails. Mixing and with or in
// one query makes the query false.
INSTANTIATE_TEST_SUITE_P(
    Page, MediaQueryTest,
    testing::Values(
        MediaCase{"", true}, MediaCase{"all", true}, MediaCase{"screen", true}, MediaCase{"SCREEN", true},
        MediaCase{"print", false}, MediaCase{"speech", false}, MediaCase{"tv", false},
        MediaCase{"print, screen", true}, MediaCase{"only screen", true}, MediaCase{"not print", true},
        MediaCase{"not screen", false}, MediaCase{"not all and (monochrome)", true},
        MediaCase{"(min-width: 1366px)", true}, MediaCase{"(min-width: 1367px)", false},
        MediaCase{"(max-width: 1365px)", false}, MediaCase{"(max-width: 85.375em)", true},
        MediaCase{"(width: 1366px)", true}, MediaCase{"(min-height: 700px)", true},
        MediaCase{"screen and (min-width: 768px) and (max-width: 1400px)", true},
        MediaCase{"screen and (min-width: 768px) and (max-width: 1024px)", false},
        MediaCase{"(max-width: 600px) or (orientation: landscape)", true},
        MediaCase{"(max-width: 600px) and (orientation: landscape)", false},
        MediaCase{"(max-width: 600px) and (min-width: 1px) or (color)", false},  // and/or mixed: invalid
        MediaCase{"not (max-width: 600px)", true}, MediaCase{"((min-width: 1000px))", true},
        MediaCase{"(width >= 1024px)", true}, MediaCase{"(width < 1024px)", false},
        MediaCase{"(1024px <= width <= 1440px)", true}, MediaCase{"(400px < width < 800px)", false},
        MediaCase{"(1400px > width)", true}, MediaCase{"(orientation: portrait)", false},
        MediaCase{"(prefers-color-scheme: dark)", false}, MediaCase{"(prefers-color-scheme: light)", true},
        MediaCase{"(prefers-reduced-motion: reduce)", false}, MediaCase{"(hover: hover)", true},
        MediaCase{"(pointer: coarse)", false}, MediaCase{"(min-resolution: 2dppx)", false},
        MediaCase{"(-webkit-min-device-pixel-ratio: 2)", false},
        MediaCase{"(-webkit-max-device-pixel-ratio: 1)", true}, MediaCase{"(min-resolution: 96dpi)", true},
        MediaCase{"(min-aspect-ratio: 16/9)", true}, MediaCase{"(max-aspect-ratio: 4/3)", false},
        MediaCase{"(color)", true}, MediaCase{"(monochrome)", false}, MediaCase{"(unknown-feature: 1)", false},
        MediaCase{"(min-width: calc(1000px + 20em))", true}, MediaCase{"(min-width: 100)", false},
        MediaCase{"screen and", false}, MediaCase{"and screen", false}, MediaCase{"{}", false},
        MediaCase{"garbage(, screen", false}, MediaCase{"print, garbage(", false}),
    [](const auto& info) { return "case_" + std::to_string(info.index); });

// slot_px is the slot width in CSS pixels that the sizes list gives on the discovery screen.
struct SizesCase {
    std::string sizes;
    double slot_px;
};

class SourceSizeTest : public testing::TestWithParam<SizesCase> {};

// EXPECT_DOUBLE_EQ allows for the rounding in expected values such as 1366 * 0.33.
TEST_P(SourceSizeTest, FirstMatchingEntry) { EXPECT_DOUBLE_EQ(source_size_px(GetParam().sizes), GetParam().slot_px); }

// Worked cases: an empty list falls back to 100vw, which is 1366. In the three-entry list,
// min-width 1400px fails and min-width 900px matches, giving 50vw, which is 683. calc(100vw -
// 2rem) is 1366 - 32 = 1334. clamp(200px, 683px, 600px) is 600. Negative and percentage sizes are
// skipped for the next entry. A list whose only entry fails also falls back to 1366.
INSTANTIATE_TEST_SUITE_P(
    Page, SourceSizeTest,
    testing::Values(
        SizesCase{"", 1366}, SizesCase{"100vw", 1366}, SizesCase{"50vw", 683}, SizesCase{"300px", 300},
        SizesCase{"(max-width: 600px) 100vw, 33vw", 1366 * 0.33}, SizesCase{"(min-width: 1200px) 400px, 100vw", 400},
        SizesCase{"(min-width: 1400px) 400px, (min-width: 900px) 50vw, 100vw", 683},
        SizesCase{"calc(100vw - 2rem)", 1334}, SizesCase{"min(100vw, 1200px)", 1200},
        SizesCase{"clamp(200px, 50vw, 600px)", 600}, SizesCase{"max(20em, 10vw)", 320},
        SizesCase{"calc((100vw - 64px) / 3)", (1366.0 - 64) / 3}, SizesCase{"auto, 50vw", 1366},
        SizesCase{"-5px, 20em", 320}, SizesCase{"50%, 10em", 160}, SizesCase{"(max-width: 600px) 100vw", 1366},
        SizesCase{"bogus 100px, 200px", 200}, SizesCase{"0", 0}),
    [](const auto& info) { return "case_" + std::to_string(info.index); });

// chosen is nullopt when neither srcset nor src offers a URL.
struct ImageChoiceCase {
    std::string srcset;
    std::string sizes;
    std::string src;
    std::optional<std::string> chosen;
};

class ImageChoiceTest : public testing::TestWithParam<ImageChoiceCase> {};

TEST_P(ImageChoiceTest, AsA1xScreenChooses) {
    EXPECT_EQ(choose_image(GetParam().srcset, GetParam().sizes, GetParam().src), GetParam().chosen);
}

// Width descriptors are divided by the slot to get a density. With no sizes the slot is 1366, so
// 500w gives about 0.37x and 1500w about 1.10x, and l.jpg is chosen. With sizes 400px, 500w gives
// 1.25x, so s.jpg wins. In these cases the least density of at least 1x is chosen, src counts as
// 1x, and when none reaches 1x the densest is taken.
INSTANTIATE_TEST_SUITE_P(
    Page, ImageChoiceTest,
    testing::Values(
        ImageChoiceCase{"", "", "a.png", "a.png"}, ImageChoiceCase{"", "", "", std::nullopt},
        ImageChoiceCase{"a.png", "", "", "a.png"}, ImageChoiceCase{"b.png 1x", "", "a.png", "b.png"},
        ImageChoiceCase{"b.png 2x", "", "a.png", "a.png"}, ImageChoiceCase{"b.png 2x, c.png 3x", "", "", "b.png"},
        ImageChoiceCase{"b.png 0.5x, c.png 1.5x", "", "", "c.png"}, ImageChoiceCase{"b.png .5x", "", "", "b.png"},
        ImageChoiceCase{"s.jpg 500w, l.jpg 1500w", "", "a.jpg", "l.jpg"},
        ImageChoiceCase{"s.jpg 500w, l.jpg 1500w", "400px", "a.jpg", "s.jpg"},
        ImageChoiceCase{"s.jpg 500w, m.jpg 683w, l.jpg 1500w", "50vw", "", "m.jpg"},
        ImageChoiceCase{"s.jpg 100w, m.jpg 200w", "", "", "m.jpg"},
        // A second candidate of the same density is dropped, the first kept.
        ImageChoiceCase{"first.png 1x, second.png 1x", "", "", "first.png"},
        ImageChoiceCase{"a.jpg 1000w 500h, b.jpg 2000w 1000h", "", "", "b.jpg"},
        // Invalid descriptors drop their candidate only.
        ImageChoiceCase{"bad.png 1x 2x, bad2.png +1x, bad3.png 1.x, bad4.png 100h, ok.png 2x", "", "", "ok.png"},
        ImageChoiceCase{"bad.png 10q", "", "src.png", "src.png"},
        ImageChoiceCase{"a.png 1x,b.png 2x", "", "", "a.png"}, // A comma inside a URL belongs to it.
        ImageChoiceCase{"a.png,b.png 2x", "", "", "a.png,b.png"},
        ImageChoiceCase{" , ,a.png ,, ", "", "", "a.png"},
        ImageChoiceCase{"data:image/png;base64,AA 1x", "", "", "data:image/png;base64,AA"},
        ImageChoiceCase{"a.png (1x)", "", "fallback.png", "fallback.png"}),
    [](const auto& info) { return "case_" + std::to_string(info.index); });

// Matching ignores case, surrounding spaces and parameters. A bare "image" or an empty type is
// refused.
TEST(ImageTypes, CurrentBrowsersDecode) {
    for (const char* type : {"image/avif", "image/webp", "IMAGE/JPEG", "image/png", "image/gif", "image/svg+xml",
                             "image/webp; codecs=vp8", " image/png ", "image/jxl"}) {
        EXPECT_TRUE(image_type_supported(type)) << type;
    }
    for (const char* type : {"image/heic", "image/jp2", "image/jpx", "text/html", "", "image"}) {
        EXPECT_FALSE(image_type_supported(type)) << type;
    }
}

// Lengths are read at 16px to the em and 96px to the inch. A bare number is refused unless it is
// 0. calc is type-checked: px times px, px plus a number and division by zero all give nullopt.
// Two values are not one length.
TEST(CssLengths, ReadInPixels) {
    const auto px = [](std::string_view css) { return css_length_px(parse_css_component_values(css)); };
    EXPECT_EQ(px("12px"), 12.0);
    EXPECT_EQ(px("2em"), 32.0);
    EXPECT_EQ(px("1in"), 96.0);
    EXPECT_EQ(px("0"), 0.0);
    EXPECT_EQ(px("calc(10px * 3)"), 30.0);
    EXPECT_EQ(px("calc(2 * (10px + 5px))"), 30.0);
    EXPECT_EQ(px("12"), std::nullopt);
    EXPECT_EQ(px("12deg"), std::nullopt);
    EXPECT_EQ(px("calc(10px * 3px)"), std::nullopt);
    EXPECT_EQ(px("calc(10px / 0)"), std::nullopt);
    EXPECT_EQ(px("calc(10px + 3)"), std::nullopt);
    EXPECT_EQ(px("10px 20px"), std::nullopt);
}

}  // namespace
}  // namespace quorvane
