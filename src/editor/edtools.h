// Text commands of the editor that need no window: camel capitals, the
// double-blank-line clean-up, the strong-comment rule of the model-language
// highlighter and the rewrite of the highlighter's word script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Runs of ASCII letters and digits keep their characters with the first one
// upper-cased; CR and LF stay; every other character is dropped.
std::string CamelCaps(std::string_view text);

// Lines (0-based, from the last to the first) to delete so that each run of
// blank lines keeps only its last line.
std::vector<int> DoubleBlankLines(const std::vector<std::string>& lines);
// The status text after the clean-up removed n lines.
std::string DoubleBlankMessage(int n);

// At a "![[!" mark at pos: the position just after the "!]]!" that closes it
// (strong comments nest), or the end of the text.
std::size_t ParseStrongComment(std::string_view text, std::size_t pos);

inline constexpr const char* kScriptMarker = "magic place for analyser";

// Copies the current script into the new one: word lines whose quoted word a
// list line begins with are written out of use ("//"), and the list is written
// after the marker line. Fails without the marker; errors end in
// "[MakeNewScriptFile]".
bool MakeNewScriptFile(const std::string& currentScript, const std::string& newScript,
                       const std::vector<std::string>& wordLines, std::string& err);

// The error text of a failed command-prompt or user-button start, why (the
// launcher's reason) on its last line.
std::string LaunchFailText(const std::string& program, const std::string& parameters,
                           const std::string& folder, const std::string& why);

}  // namespace kx
