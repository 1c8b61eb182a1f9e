// Innermost loops a block of elements at a time. The block's values are
// computed first; only then are its sums taken (element by element, in
// order, so the results equal those of the code words) and its results
// stored. Whatever could end in an error or needs a mapping, a subset or an
// offset is left to the code words: the block is run again one element at a
// time from its first element.
#include "analysis/anengine.h"

#include "foundations/vyutil.h"

#include <cfloat>
#include <cmath>

namespace kx {

namespace {

// VecSection's two answers: kStop when it has reached a condition's or loop's end word, kFallback
// when the block must be run again by the code words.
enum { kFallback = -1, kStop = 1 };

// Same numbering as the evaluator's decoded operator words.
enum OpWordV : std::int32_t {
  // The order matters as well as the numbers: VecSection recognises a comparison by the range vEQ
  // (6) to vGE (11).
  vPlus = 1, vMinus, vTimes, vDivide, vPower, vEQ, vNE, vLT, vLE, vGT, vGE, vAnd, vOr, vNeg, vPos,
  vNot
};

bool IsEnd(TArithOp o) {
  return o == TArithOp::EAll || o == TArithOp::ESum || o == TArithOp::EProd ||
         o == TArithOp::EMaxS || o == TArithOp::EMinS;
}

// On a tie both functions return b, the newer element; this can be seen only when the two are 0
// and -0.
float SMax(float a, float b) { return b >= a ? b : a; }
float SMin(float a, float b) { return b > a ? a : b; }

}  // namespace

// Reads one reference from ArithInts at ip: the variable number, the count n of subscripts, then n
// subscripts. The values for len positions of the innermost index, from first on, go to out. A
// false answer asks for the fallback and leaves ip and SingleVarName as they were; on success ip
// stands behind the last subscript.
bool TAnEngine::VecFetch(std::int32_t& ip, std::int32_t first, std::int32_t len, double* out) {
  const std::int32_t cv = ArithInts[static_cast<std::size_t>(ip)];
  const std::int32_t n = ArithInts[static_cast<std::size_t>(ip + 1)];
  const std::int32_t inner = ArithNumActInd;
  // pos and lane are used from 1, so their 8 slots hold at most 7 subscripts.
  if (n < 0 || n > 7) return false;
  std::array<std::int32_t, 8> pos{};
  std::array<bool, 8> lane{};
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t ie = ArithInts[static_cast<std::size_t>(ip + 1 + k)];
    if (ie < 0) {
      // A negative subscript is a fixed element: -3 means position 3 for the whole block.
      pos[static_cast<std::size_t>(k)] = -ie;
    } else if (ie == 0 || ie > inner) {
      return false;
    } else if (ie == inner) {
      // This subscript runs with the innermost loop, so its position grows by one per lane,
      // starting at first.
      lane[static_cast<std::size_t>(k)] = true;
      pos[static_cast<std::size_t>(k)] = first;
    } else {
      // An outer loop's index does not move while the block runs, so one position serves all
      // lanes.
      pos[static_cast<std::size_t>(k)] = ArithIndexValue[static_cast<std::size_t>(ie)];
    }
  }
  // Without a variable the value is the index position itself: first 5 and len 3 give 5, 6, 7 for
  // a running subscript, or the same number three times for a fixed one.
  if (cv < 1) {
    if (n != 1) return false;
    for (std::int32_t l = 0; l < len; ++l)
      out[l] = static_cast<double>(lane[1] ? first + l : pos[1]);
    ip += 2 + n;
    return true;
  }
  if (SlInfo == nullptr || cv > SlInfo->NSVarData) return false;
  const TSlVarRec& v = SlInfo->SVarData[static_cast<std::size_t>(cv)];
  std::int32_t hno = NameValueHeader[static_cast<std::size_t>(cv)];
  const bool coeff = v.VCStat == 'C';
  // The header number is swapped before the checks below, so they hold for whichever of the two
  // headers is read.
  if (UsePostsim && coeff && !v.CSIUMark) hno = NamePostsimHeader[static_cast<std::size_t>(cv)];
  if (hno < 1 || ValueHarData == nullptr || hno > ValueHarData->NHeaders) return false;
  const THeadRec* h = ValueHarData->Headers[static_cast<std::size_t>(hno)].get();
  if (h == nullptr || v.VCType == 'i' || v.VCType == 'm' || h->Type != "RE") return false;
  const TDims7& dims = h->HeadMat.Dims;
  // A header that holds no data reads as zeros, but the positions are still checked against its
  // sizes.
  bool zero = !h->HeadMat.HoldsData();
  TInt7 idx = TInt7::Filled(1);
  std::int64_t laneStride = 0;
  for (int k = 1; k <= 7; ++k) {
    // Sizes are stored in reverse: subscript k belongs to dimension 8 - k, so subscript 1 is
    // dimension 7, the one whose neighbours lie side by side.
    const std::int32_t size = dims[8 - k];
    if (size == 0) {
      zero = true;
      continue;
    }
    const std::int32_t p = k <= n ? pos[static_cast<std::size_t>(k)] : 1;
    // Checking the last lane's position here covers the whole block, so the copying loop needs no
    // test of its own.
    const std::int32_t last = k <= n && lane[static_cast<std::size_t>(k)] ? p + len - 1 : p;
    if (p < 1 || last > size) return false;
    idx[8 - k] = p;
  }
  if (zero) {
    for (std::int32_t l = 0; l < len; ++l) out[l] = 0.0;
  } else {
    // The step between lanes is the product of the faster dimensions. With sizes 10 and 4 for
    // subscripts 1 and 2, a running subscript 2 steps by 10; when both run together the steps add
    // up to 11 and the block walks the diagonal.
    for (int k = 1; k <= n; ++k) {
      if (!lane[static_cast<std::size_t>(k)]) continue;
      std::int64_t stride = 1;
      for (int q = 8 - k + 1; q <= 7; ++q) stride *= dims[q];
      laneStride += stride;
    }
    const float* data = h->HeadMat.Flat().data() + FlatIndex7(dims, idx);
    for (std::int32_t l = 0; l < len; ++l) out[l] = static_cast<double>(data[l * laneStride]);
  }
  // SingleVarName keeps a name only while one variable that is no coefficient has been read; a
  // coefficient or a second name marks the expression as mixed.
  if (coeff)
    MarkMixed();
  else if (SingleVarName.empty())
    SingleVarName = v.Name;
  else if (SingleVarName != v.Name)
    MarkMixed();
  ip += 2 + n;
  return true;
}

// Runs code words over len lanes until a condition's or loop's end word, and leaves cp on that
// word for VecLoop to judge. Each stack slot is a strip of kVecLanes values; vtop counts the
// numeric strips, btop the boolean ones. Section 0 is the condition, or the body where there is no
// condition; section 1 is the body after a condition.
int TAnEngine::VecSection(std::int32_t& cp, std::int32_t& ip, std::int32_t first, std::int32_t len,
                          int& vtop, int& btop, int section) {
  const std::size_t L = static_cast<std::size_t>(kVecLanes);
  std::int32_t* zc = &vecZero_[static_cast<std::size_t>(section) * L];
  std::int32_t* nz = &vecNonzero_[static_cast<std::size_t>(section) * L];
  // A zero flag means that this section's counters hold leftovers and must not be read; they are
  // cleared at the section's first division by zero.
  vecDivs_[static_cast<std::size_t>(section)] = 0;
  while (cp <= NumArithCodes) {
    const TArithOp op = ArithOps_[static_cast<std::size_t>(cp)];
    if (op == TArithOp::ECond || IsEnd(op)) return kStop;
    if (op == TArithOp::Rc) {
      if (vtop >= MaxArithStack) return kFallback;
      const std::int32_t p = ArithInts[static_cast<std::size_t>(ip)];
      if (p < 1 || p > NumArithReals) return kFallback;
      double* o = &vecVals_[static_cast<std::size_t>(vtop++) * L];
      const double c = ArithReals[static_cast<std::size_t>(p)];
      for (std::int32_t l = 0; l < len; ++l) o[l] = c;
      MarkMixed();
      ++ip;
      ++cp;
      continue;
    }
    if (op == TArithOp::Svs) {
      if (vtop >= MaxArithStack) return kFallback;
      if (!VecFetch(ip, first, len, &vecVals_[static_cast<std::size_t>(vtop) * L])) return kFallback;
      ++vtop;
      ++cp;
      continue;
    }
    if (op == TArithOp::Uo) {
      // The operator stands in the code word after Uo or Bo, which is why cp moves by 2 in both
      // branches.
      const std::int32_t w = opLink_[static_cast<std::size_t>(cp + 1)];
      MarkMixed();
      if (w == vNeg || w == vPos) {
        if (vtop < 1) return kFallback;
        if (w == vNeg) {
          double* a = &vecVals_[static_cast<std::size_t>(vtop - 1) * L];
          for (std::int32_t l = 0; l < len; ++l) a[l] = -a[l];
        }
      } else if (w == vNot) {
        if (btop < 1) return kFallback;
        char* a = &vecBools_[static_cast<std::size_t>(btop - 1) * L];
        for (std::int32_t l = 0; l < len; ++l) a[l] = a[l] ? 0 : 1;
      } else {
        return kFallback;
      }
      cp += 2;
      continue;
    }
    if (op == TArithOp::Bo) {
      const std::int32_t w = opLink_[static_cast<std::size_t>(cp + 1)];
      MarkMixed();
      // And, Or and Not work on the boolean strips. Both operands are already computed, so nothing
      // is skipped, and the result takes the place of the lower operand.
      if (w == vAnd || w == vOr) {
        if (btop < 2) return kFallback;
        char* a = &vecBools_[static_cast<std::size_t>(btop - 2) * L];
        const char* b = &vecBools_[static_cast<std::size_t>(btop - 1) * L];
        for (std::int32_t l = 0; l < len; ++l) a[l] = w == vAnd ? (a[l] && b[l]) : (a[l] || b[l]);
        --btop;
        cp += 2;
        continue;
      }
      if (vtop < 2) return kFallback;
      double* a = &vecVals_[static_cast<std::size_t>(vtop - 2) * L];
      const double* b = &vecVals_[static_cast<std::size_t>(vtop - 1) * L];
      // A comparison takes two numeric strips away and adds a boolean one, so both stack tops
      // change.
      if (w >= vEQ && w <= vGE) {
        if (btop >= MaxArithStack) return kFallback;
        char* o = &vecBools_[static_cast<std::size_t>(btop) * L];
        for (std::int32_t l = 0; l < len; ++l) {
          const double x = a[l], y = b[l];
          o[l] = w == vEQ ? x == y : w == vNE ? x != y : w == vLT ? x < y : w == vLE ? x <= y
                                                     : w == vGT ? x > y : x >= y;
        }
        ++btop;
        vtop -= 2;
        cp += 2;
        continue;
      }
      bool finite = true;
      switch (w) {
        case vPlus:
          for (std::int32_t l = 0; l < len; ++l) a[l] = a[l] + b[l];
          break;
        case vMinus:
          for (std::int32_t l = 0; l < len; ++l) a[l] = a[l] - b[l];
          break;
        case vTimes:
          for (std::int32_t l = 0; l < len; ++l) a[l] = a[l] * b[l];
          break;
        case vDivide:
          for (std::int32_t l = 0; l < len; ++l) {
            // Division by zero yields 0 and is counted per lane, split by whether the numerator
            // was zero. The counts stay local because a later code word may still send the block
            // back, and the second run would count them again.
            if (b[l] != 0) {
              a[l] = a[l] / b[l];
            } else {
              if (!vecDivs_[static_cast<std::size_t>(section)]) {
                for (std::int32_t q = 0; q < len; ++q) zc[q] = nz[q] = 0;
                vecDivs_[static_cast<std::size_t>(section)] = 1;
              }
              // The numerator must be looked at before a[l] is overwritten with 0.
              if (a[l] == 0)
                ++zc[l];
              else
                ++nz[l];
              a[l] = 0;
            }
          }
          break;
        case vPower:
          for (std::int32_t l = 0; l < len; ++l) {
            // A positive base goes through exp and log, so 2 to the power 3 is exp(3 * log 2).
            // Zero to a positive power is 0 and to the power 0 is 1; a negative base, or zero to a
            // negative power, goes to the code words.
            if (a[l] > 0)
              a[l] = std::exp(b[l] * std::log(a[l]));
            else if (a[l] == 0 && b[l] >= 0)
              a[l] = b[l] > 0 ? 0.0 : 1.0;
            else
              return kFallback;
          }
          break;
        default:
          return kFallback;
      }
      // An infinity or NaN in one lane sends the whole block back, so that the code words meet it
      // at its own element.
      for (std::int32_t l = 0; l < len; ++l) finite = finite && std::isfinite(a[l]);
      if (!finite) return kFallback;
      --vtop;
      cp += 2;
      continue;
    }
    return kFallback;
  }
  // The code words ran out before an end word was met.
  return kFallback;
}

// Runs the rest of the innermost loop in blocks. With handled false and a true result nothing was
// touched and the caller goes on as usual. With handled true either the loop is finished, or the
// engine's positions are set to go on by code words from the first element of a block. A false
// result is an error.
bool TAnEngine::VecLoop(TArithOp op, std::int32_t startCode, bool& handled) {
  handled = false;
  (void)startCode;
  const std::int32_t N = ArithNumActInd;
  const std::int32_t limit = ArithIndexLimit[static_cast<std::size_t>(N)];
  const std::int32_t intResume = ArithIntPos;
  const std::int32_t codeResume = ArithCodePos;
  // The two integers just before the loop's body tell where integers and code go on once the loop
  // is over.
  const std::int32_t skipInt = ArithInts[static_cast<std::size_t>(intResume - 2)];
  const std::int32_t skipCode = ArithInts[static_cast<std::size_t>(intResume - 1)];
  const bool isAll = op == TArithOp::All;
  // An assignment is taken on only in its innermost All loop, with both arithmetic stacks empty
  // and ValueStack holding one entry, whose Kind is tested below.
  if (isAll && (N != NumAlls || TopArithRealStack != 0 || TopArithBoolStack != 0 ||
                TopValueStack != 1))
    return true;
  // SUM and its relatives gather into the number on top of the real stack, so it must be there
  // already.
  if (!isAll && TopArithRealStack < 1) return true;
  const std::size_t L = static_cast<std::size_t>(kVecLanes);
  for (std::int32_t first = 1; first <= limit; first += kVecLanes) {
    // The last block may be short: if kVecLanes were 4, a limit of 10 would give blocks of 4, 4
    // and 2 starting at 1, 5 and 9.
    const std::int32_t len = std::min<std::int32_t>(kVecLanes, limit - first + 1);
    std::int32_t cp = codeResume, ip = intResume;
    int vtop = 0, btop = 0;
    bool hasCond = false;
    // Blocks before this one are already stored or summed, so the code words must begin at first
    // and not at 1.
    auto scalarFromHere = [&]() {
      ArithIndexValue[static_cast<std::size_t>(N)] = first;
      ArithIntPos = intResume;
      ArithCodePos = codeResume;
      handled = true;
      return true;
    };
    // A block that is given up may already have changed SingleVarName; the kept name is put back
    // so that the second run starts from the same state.
    const std::string varChunk = SingleVarName;
    if (VecSection(cp, ip, first, len, vtop, btop, 0) != kStop) {
      SingleVarName = varChunk;
      return scalarFromHere();
    }
    if (ArithOps_[static_cast<std::size_t>(cp)] == TArithOp::ECond) {
      if (btop != 1 || vtop != 0) {
        SingleVarName = varChunk;
        return scalarFromHere();
      }
      hasCond = true;
      // The mask needs its own copy, because the body reuses vecBools_ from its first strip.
      for (std::int32_t l = 0; l < len; ++l) vecMask_[static_cast<std::size_t>(l)] = vecBools_[static_cast<std::size_t>(l)];
      MarkMixed();
      ++cp;
      ip += 5;
      btop = 0;
      if (VecSection(cp, ip, first, len, vtop, btop, 1) != kStop) {
        SingleVarName = varChunk;
        return scalarFromHere();
      }
    } else {
      // Clears the flag that an earlier run with a condition may have left, else its old counts
      // would be added below.
      vecDivs_[1] = 0;
    }
    const TArithOp end = ArithOps_[static_cast<std::size_t>(cp)];
    const bool logical = vtop == 0 && btop == 1;
    // The body must leave exactly one strip: a number, or a boolean where the loop is an
    // assignment.
    if (!((vtop == 1 && btop == 0) || logical) || (isAll ? end != TArithOp::EAll : false) ||
        (!isAll && logical)) {
      SingleVarName = varChunk;
      return scalarFromHere();
    }
    if (isAll && (logical ? ValueStack[1].Kind != 'l'
                          : !(ValueStack[1].Kind == 'r' || ValueStack[1].Kind == 'i' ||
                              ValueStack[1].Kind == 'm'))) {
      SingleVarName = varChunk;
      return scalarFromHere();
    }
    const double* vals = &vecVals_[0];
    const char* bools = &vecBools_[0];
    // Division counts: the condition runs for every element, the body only
    // where the condition holds.
    if (vecDivs_[0] || vecDivs_[1]) {
      // From here on the block can no longer fall back, so its counts are added to the totals
      // exactly once.
      for (std::int32_t l = 0; l < len; ++l) {
        const std::size_t i = static_cast<std::size_t>(l);
        const bool runs = !hasCond || vecMask_[i];
        if (vecDivs_[0]) {
          ZeroByZeroCount += vecZero_[i];
          NonzeroByZeroCount += vecNonzero_[i];
        }
        if (vecDivs_[1] && runs) {
          ZeroByZeroCount += vecZero_[L + i];
          NonzeroByZeroCount += vecNonzero_[L + i];
        }
      }
    }
    if (isAll) {
      // Fast store when the positions are plain loop positions.
      bool fast = !NewCoeffDeclared && ResultsHeader != nullptr && ResultsHeader->HeadMat.HoldsData();
      // A dimension of size 0 means the result has no cells: the elements are passed over without
      // an error.
      bool empty = false;
      TInt7 idx = TInt7::Filled(1);
      std::int64_t stride = 1;
      if (fast) {
        const TDims7& dims = ResultsHeader->HeadMat.Dims;
        for (int k = 1; k <= 7; ++k) {
          const std::int32_t size = dims[8 - k];
          if (size == 0) empty = true;
          const std::int32_t p = k < N ? ArithIndexValue[static_cast<std::size_t>(k)] : k == N ? first : 1;
          const std::int32_t last = k == N ? first + len - 1 : p;
          // A position outside the result's sizes turns the fast way off and leaves the element to
          // StoreResult.
          if (size != 0 && (p < 1 || last > size)) fast = false;
          idx[8 - k] = p;
        }
        if (fast && !empty) {
          // Index N moves by the product of the dimensions faster than its own, as in VecFetch.
          for (int q = 8 - N + 1; q <= 7; ++q) stride *= dims[q];
        }
      }
      float* dst = fast && !empty ? ResultsHeader->HeadMat.Flat().data() + FlatIndex7(ResultsHeader->HeadMat.Dims, idx) : nullptr;
      if (fast && !empty && !logical) {
        const char* mask = vecMask_.data();
        for (std::int32_t l = 0; l < len; ++l) {
          if (hasCond && !mask[l]) continue;
          if (!StoreValue(dst[l * stride], vals[l])) return false;
        }
        ++VectorBlocksRun;
        // Skips the count at the end of the loop, since this block has just been counted.
        continue;
      }
      for (std::int32_t l = 0; l < len; ++l) {
        if (hasCond && !vecMask_[static_cast<std::size_t>(l)]) continue;
        if (logical) ResultIsLogical = true;
        // Logical results are stored as numbers, 1 for true and -1 for false.
        const double v = logical ? (bools[l] ? 1.0 : -1.0) : vals[l];
        if (fast) {
          if (empty) continue;
          if (!StoreValue(dst[l * stride], v)) return false;
          continue;
        }
        // The slow way sets the index and the stack top as the code words would, one element at a
        // time, and then calls StoreResult.
        ArithIndexValue[static_cast<std::size_t>(N)] = first + l;
        if (logical) {
          ArithBoolStack[1] = bools[l];
          TopArithBoolStack = 1;
        } else {
          ArithRealStack[1] = v;
          TopArithRealStack = 1;
        }
        if (!StoreResult()) return false;
      }
    } else {
      // The values are finite, so a sum that leaves the range stays
      // beyond it: one test after the block says what a test per element would.
      double acc = ArithRealStack[static_cast<std::size_t>(TopArithRealStack)];
      const char* mask = vecMask_.data();
      if (op == TArithOp::Sum) {
        if (hasCond) {
          for (std::int32_t l = 0; l < len; ++l)
            if (mask[l]) acc = acc + vals[l];
        } else {
          for (std::int32_t l = 0; l < len; ++l) acc = acc + vals[l];
        }
      } else {
        for (std::int32_t l = 0; l < len; ++l) {
          if (hasCond && !mask[l]) continue;
          if (op == TArithOp::Prod) {
            acc = acc * vals[l];
            continue;
          }
          float a = 0, b = 0;
          // Maximum and minimum are compared in single precision, so the running value is rounded
          // too; a number that does not fit ends the loop with an error.
          if (!ToSingle(acc, a) || !ToSingle(vals[l], b)) return false;
          acc = op == TArithOp::MaxS ? SMax(a, b) : SMin(a, b);
        }
      }
      ArithRealStack[static_cast<std::size_t>(TopArithRealStack)] = acc;
      if (!std::isfinite(acc))
        return NotFiniteError(std::string("Result of ") +
                                  (op == TArithOp::Sum ? "SUM" : op == TArithOp::Prod ? "PROD" : "MAXS/MINS"),
                              acc);
      // The end code word is reached once per element by the code words.
      if (end != TArithOp::ESum && end != TArithOp::EProd && end != TArithOp::EMaxS &&
          end != TArithOp::EMinS)
        return InternalError("Unexpected Op1 in call to ArithEndAllSum");
      MarkMixed();
    }
    ++VectorBlocksRun;
  }
  // The loop is over: its index is dropped and both positions jump behind the body. With a limit
  // of 0 no block has run and a sum keeps the value it had on entry.
  --ArithNumActInd;
  ArithIntPos = skipInt;
  ArithCodePos = skipCode;
  handled = true;
  return true;
}

}  // namespace kx
