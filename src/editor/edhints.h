// Hints of the day with their headings, and the text of the gloss hint that
// shows a name's declaration under the mouse.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kx {

inline constexpr int kNumHints = 35;
inline constexpr int kNumHeadings = 20;
extern const std::array<const char*, kNumHints> HintTexts;
extern const std::array<const char*, kNumHeadings> HintHeadings;

// The hint the counter names (a counter out of 1..35 starts again at 1); the
// counter moves on by one.
std::string NextHint(int32_t& counter);
// A heading at random; the draw (0..19) may be given, else it comes from a
// generator seeded by the clock.
std::string HintHeading(const std::function<int()>& draw = {});

// "???", "Variable", "Coefficient", "Set", "Equation", "File" for kinds 0..5.
std::string KindName(int kind);
// The gloss hint's text for a declaration statement of a kind 1..5: the kind
// name in front when the statement does not begin with it, cut after 200
// characters with " ... ". Empty when there is nothing to show.
std::string GlossHintText(const std::string& statement, int kind);

}  // namespace kx
