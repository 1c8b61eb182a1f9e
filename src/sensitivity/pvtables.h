// The two screens of the results viewer as string tables: the contents list
// of the current solution (whole or narrowed to one element name) and the
// data table of one contents row.
#pragma once

#include <cstdint>
#include <string>

#include "sensitivity/pvstate.h"
#include "sensitivity/solstore.h"

namespace kx {

// Each returns false with its tag appended to the trace.
bool MakeContentsList(TSolStore& st, TPVState& pv, std::string& ErrorText);
bool MakeFilteredContentsList(TSolStore& st, TPVState& pv, std::string& ErrorText);
bool MakeContentsTable(const TSolStore& st, TPVState& pv, SimTab& Table, std::string& ErrorText);
// Row 1..NContents of the contents table becomes the current item.
void GetContentsItem(TPVState& pv, std::int32_t Row);
// The data table of the current item for the current solution, into pv.DataTab.
bool BuildDataTable(TSolStore& st, TPVState& pv, std::string& StatusText, std::string& ErrorText);

std::string VarStatusText(const THeadRec* Header, const THeadExtra* extra, const std::string& Slice);
std::string ArgSetOrSize(const THeadRec* Header, const THeadExtra* extra, int k);
std::string Pad4(std::int64_t n);

}  // namespace kx
