#include "core/config.h"

namespace quorvane {

// The palette is constexpr; this translation unit pins a few facts about it
// that every drawing relies on.
static_assert(Config::COLORS.size() == 14);
static_assert(Config::color("bg_card") == "#FFFFFF");

}  // namespace quorvane
