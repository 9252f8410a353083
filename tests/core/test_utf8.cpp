#include <gtest/gtest.h>

#include <string_view>

#include "core/utf8.h"

namespace quorvane {
namespace {

TEST(DecodeUtf8, AcceptsEachLengthAndRefusesEveryMalformedForm) {
    struct Case {
        std::string_view bytes;
        char32_t code_point;
        std::size_t length;  // 0: not one well-formed sequence
    };
    const Case cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9", U'\u00E9', 2},
        {"\xE2\x82\xAC", U'\u20AC', 3},
        {"\xF0\x9F\x9A\x80", U'\U0001F680', 4},
        {"\xEF\xBF\xBF", U'\uFFFF', 3},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
        {"\xC3\xA9tail", U'\u00E9', 2},  // only the first sequence is taken
        {"\x80", 0, 0},                  // stray continuation byte
        {"\xC0\xAF", 0, 0},              // overlong '/'
        {"\xC1\xBF", 0, 0},              // overlong
        {"\xE0\x80\xAF", 0, 0},          // overlong in three bytes
        {"\xF0\x80\x80\xAF", 0, 0},      // overlong in four bytes
        {"\xED\xA0\x80", 0, 0},          // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},      // beyond U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},      // a lead byte that never starts a sequence
        {"\xFF", 0, 0},
        {"\xE2\x82", 0, 0},              // cut short at the end
        {"\xE2\x28\xA1", 0, 0},          // a continuation that is not one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        const Utf8Sequence sequence = decode_utf8(c.bytes, 0);
        EXPECT_EQ(sequence.length, c.length);
        if (c.length != 0) {
            EXPECT_EQ(sequence.code_point, c.code_point);
        }
    }
}

TEST(DecodeUtf8, ReadsAtAnOffsetWithoutLookingBeforeIt) {
    const std::string_view text = "ab\xE2\x82\xAC";
    const Utf8Sequence sequence = decode_utf8(text, 2);
    EXPECT_EQ(sequence.code_point, U'\u20AC');
    EXPECT_EQ(sequence.length, 3u);
    EXPECT_EQ(decode_utf8(text, 3).length, 0u);  // mid-sequence
}

}  // namespace
}  // namespace quorvane
