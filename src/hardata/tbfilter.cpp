/*
 * Ranks file extensions by use in a table that lives as long as the process. Loading, noting a use
 * and saving change the slots freely and then call NormaliseExtCounts, which restores the rule
 * that a slot has both a name and a count from 1 to 99, or neither. GetExtFilter turns the filled
 * slots into dialog patterns in slot order, not in order of count.
 */
#include "hardata/tbfilter.h"

#include "platform/textutil.h"
#include <charconv>

namespace kx {

namespace {

std::array<TExtSlot, NumExtSlots>& Table() {
    static std::array<TExtSlot, NumExtSlots> table;
    return table;
}

// std::from_chars takes neither leading blanks nor a plus, so both are skipped first. The number
// must reach the end of the text: " 12" gives 12, "12 " fails.
bool ParseCount(const std::string& text, int32_t& out) {
    size_t p = 0;
    while (p < text.size() && text[p] == ' ') ++p;
    if (p < text.size() && text[p] == '+') ++p;
    const char* b = text.data() + p;
    const char* e = text.data() + text.size();
    if (b == e) return false;
    auto [ptr, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && ptr == e;
}

}  // namespace

const std::array<TExtSlot, NumExtSlots>& ExtCounts() { return Table(); }

void ClearExtCounts() {
    for (TExtSlot& s : Table()) s = TExtSlot{};
}

void NormaliseExtCounts() {
    for (TExtSlot& s : Table()) {
        s.Ext = UpperAscii(Trim(s.Ext));
        // The order matters: a nameless slot first loses its count, and a count of 0 then clears
        // the name.
        if (s.Ext.empty()) s.Count = 0;
        if (s.Count < 0) s.Count = 0;
        if (s.Count == 0) s.Ext.clear();
        if (s.Count > MaxExtCount) s.Count = MaxExtCount;
    }
}

void LoadExtCounts(const std::string& text) {
    ClearExtCounts();
    std::string rest = text;
    for (TExtSlot& slot : Table()) {
        size_t colon = rest.find(':');
        size_t semi = rest.find(';');
        if (colon == std::string::npos || semi == std::string::npos || semi < colon) break;
        std::string ext = rest.substr(0, colon);
        if (ext.find('.') != std::string::npos) break;
        int32_t count = 0;
        if (!ParseCount(rest.substr(colon + 1, semi - colon - 1), count)) break;
        slot.Ext = UpperAscii(ext);
        slot.Count = count;
        rest.erase(0, semi + 1);
    }
    NormaliseExtCounts();
}

std::string SaveExtCounts() {
    // Ageing changes the table itself, so a second save ages it again: counts 12 and 1 become 11
    // and 0, and the second extension drops out. Empty slots reach -1 and are brought back to 0.
    for (TExtSlot& s : Table()) --s.Count;
    NormaliseExtCounts();
    std::string out;
    for (const TExtSlot& s : Table())
        if (s.Count > 0) out += s.Ext + ":" + std::to_string(s.Count) + ";";
    return out;
}

void NoteExtUse(const std::string& ext, int32_t weight) {
    std::string e = Trim(ext);
    if (e.empty()) return;
    if (e[0] == '.') e.erase(0, 1);
    // a lone "." would otherwise take over a slot and be emptied by the normalising
    // ":" and ";" separate the items of the saved text
    if (e.empty() || e.find_first_of(".:;") != std::string::npos || e.size() > MaxExtLen) return;
    e = UpperAscii(e);
    auto& table = Table();
    for (TExtSlot& s : table) {
        if (s.Count > 0 && s.Ext == e) {
            // Summed in 64 bits so that a large weight cannot overflow before the cap.
            int64_t sum = static_cast<int64_t>(s.Count) + weight;
            s.Count = sum > MaxExtCount ? MaxExtCount : static_cast<int32_t>(sum);
            NormaliseExtCounts();
            return;
        }
    }
    // Free slots hold 0, so they are taken before a used one; the strict comparison keeps the
    // earliest slot on a tie.
    size_t least = 0;
    for (size_t i = 1; i < table.size(); ++i)
        if (table[i].Count < table[least].Count) least = i;
    table[least].Ext = e;
    table[least].Count = weight;
    NormaliseExtCounts();
}

std::string GetExtFilter() {
    std::string out;
    for (const TExtSlot& s : Table()) {
        if (s.Count <= 0 || s.Ext.empty()) continue;
        if (!out.empty()) out += ";";
        out += "*." + s.Ext;
    }
    return out;
}

}  // namespace kx
