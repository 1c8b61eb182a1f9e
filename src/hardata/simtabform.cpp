#include "hardata/simtabform.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "foundations/pieces.h"
#include "hardata/valueruns.h"

namespace kx {

namespace {

std::string FormIntText(std::int64_t v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

double FormShare(double num, double den, bool zeroShares, double equal) {
  if (den == 0) return zeroShares ? equal : 0.0;
  return num / den;
}

std::string FormCut255(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}

double RawTextWidth(const std::string& s) {
  double w = 0;
  for (unsigned char ch : s) w += CharWidths[ch];
  return w;
}

std::int32_t WidthInLetters(double w) {
  return static_cast<std::int32_t>(std::nearbyint(w / 100.0));
}

// Tables of up to this many cells offer every row for their widths.
constexpr std::int64_t kAllWidthCells = 1 << 16;

// Values read per piece of work shared among the cores.
constexpr std::size_t kPieceValues = std::size_t{1} << 16;

// Lowest, highest, smallest positive and largest negative value of a column
// and the first rows holding them and a zero (row 0: none), noted row by row.
struct TExtremes {
  double lo = HUGE_VAL, hi = -HUGE_VAL, pos = HUGE_VAL, neg = -HUGE_VAL;
  std::array<std::int32_t, 5> rows{0, 0, 0, 0, 0};
  void Note(std::int32_t i, double s) {
    if (s < lo) lo = s, rows[0] = i;
    if (s > hi) hi = s, rows[1] = i;
    if (s > 0 && s < pos) pos = s, rows[2] = i;
    if (s < 0 && s > neg) neg = s, rows[3] = i;
    if (s == 0 && rows[4] == 0) rows[4] = i;
  }
  // A stretch of the column whose first row is first + 1, after the rows
  // noted so far.
  void Join(const TColumnStretch& c, std::int32_t first) {
    if (c.at[0] > 0 && c.lo < lo) lo = c.lo, rows[0] = first + c.at[0];
    if (c.at[1] > 0 && c.hi > hi) hi = c.hi, rows[1] = first + c.at[1];
    if (c.at[2] > 0 && c.pos < pos) pos = c.pos, rows[2] = first + c.at[2];
    if (c.at[3] > 0 && c.neg > neg) neg = c.neg, rows[3] = first + c.at[3];
    if (c.at[4] > 0 && rows[4] == 0) rows[4] = first + c.at[4];
  }
};

// Asks for the n values at v ahead of their use: a stretch a row or column
// away is not fetched by the processor on its own in time.
void FetchAhead(const float* v, std::size_t n) {
  const char* p = reinterpret_cast<const char*>(v);
  for (std::size_t byte = 0; byte < n * sizeof(float); byte += 64) __builtin_prefetch(p + byte);
}

// Exact totals of many lines at once: value k of a line goes to lane k mod 8
// of the line, and when a band ends the lanes go into the line's exact sum
// if they held the band's sums without rounding, as they do for values that
// span few binary orders; otherwise the band's values are added once more,
// one by one.
class TLines {
 public:
  explicit TLines(std::size_t lines) : sums_(lines) {
    for (auto& l : lanes_) l.assign(lines, 0.0);
  }
  // Where the values at position k of the lines are added.
  double* For(std::size_t k) { return lanes_[k % lanes_.size()].data(); }
  bool BandEnds(std::size_t k, std::size_t count) const {
    return k + 1 == count || (k + 1) % kLineBand == 0;
  }
  // Sizes of values added in this band.
  void Note(float big, float least) {
    big_ = std::max(big_, big);
    least_ = std::min(least_, least);
  }
  // The band of `count` positions ends; again(sums) adds its values to the
  // lines' sums one by one when the lanes may have rounded.
  template <class F>
  void EndBand(std::size_t count, F&& again) {
    if (LanesHoldExactly(big_, least_, count)) {
      // the sum of a line's lanes is exact as well
      const std::size_t n = sums_.size();
      for (std::size_t i = 0; i < n; ++i) {
        double t = 0;
        for (const auto& l : lanes_) t += l[i];
        sums_[i].Add(t);
      }
    } else if (LanesHoldExactly(big_, least_, (count + kLanes - 1) / kLanes)) {
      for (auto& l : lanes_)
        for (std::size_t i = 0; i < l.size(); ++i) sums_[i].Add(l[i]);
    } else {
      again(sums_);
    }
    for (auto& l : lanes_) std::fill(l.begin(), l.end(), 0.0);
    big_ = 0;
    least_ = HUGE_VALF;
  }
  const TExactSum& Sum(std::size_t i) const { return sums_[i]; }
  // x straight into line i's sum.
  void AddTo(std::size_t i, double x) {
    if (x != 0) sums_[i].Add(x);
  }

 private:
  std::array<std::vector<double>, kLanes> lanes_;
  std::vector<TExactSum> sums_;
  float big_ = 0, least_ = HUGE_VALF;
};

// The table's values as stored: column by column, or row by row when the
// table is transposed. Every row and column total, and the grand total, is
// the exact sum of its values rounded once, whichever way they lie and
// however the work is shared.
struct TStoredTable {
  const float* root;
  std::size_t nrow, ncol;
  bool transposed;
  const double* rest;  // what each value lacks of its exact sum, in its place; or none

  // Each column's extremes of f(i, value) in `ext`.
  template <class F>
  void ColumnsThrough(std::vector<TExtremes>& ext, F&& f) const {
    if (!transposed) {
      // A column lies in one piece of memory.
      const std::size_t per = std::max<std::size_t>(1, kPieceValues / std::max<std::size_t>(nrow, 1));
      ForEachPiece(ncol, per, [&](std::size_t, std::size_t j0, std::size_t j1) {
        for (std::size_t j = j0; j < j1; ++j) {
          const float* col = root + nrow * j;
          TExtremes e;
          for (std::size_t i = 0; i < nrow; ++i)
            e.Note(static_cast<std::int32_t>(i + 1), f(i + 1, static_cast<double>(col[i])));
          ext[j + 1] = e;
        }
      });
      return;
    }
    // Rows lie in memory: a band of columns is walked row after row.
    const std::size_t per = std::max<std::size_t>(512, kPieceValues / std::max<std::size_t>(nrow, 1));
    ForEachPiece(ncol, per, [&](std::size_t, std::size_t j0, std::size_t j1) {
      std::vector<TExtremes> e(j1 - j0);
      for (std::size_t i = 0; i < nrow; ++i) {
        const float* row = root + ncol * i;
        for (std::size_t j = j0; j < j1; ++j)
          e[j - j0].Note(static_cast<std::int32_t>(i + 1), f(i + 1, static_cast<double>(row[j])));
      }
      for (std::size_t j = j0; j < j1; ++j) ext[j + 1] = e[j - j0];
    });
  }

  // Column totals and extremes when the rows lie in memory (the table is
  // transposed): a band of columns is walked row after row.
  void ColumnsAcross(double* colTot, std::vector<TExtremes>& ext) const {
    const std::size_t per = std::max<std::size_t>(512, kPieceValues / std::max<std::size_t>(nrow, 1));
    ForEachPiece(ncol, per, [&](std::size_t, std::size_t j0, std::size_t j1) {
      const std::size_t w = j1 - j0;
      TColumnsAcross c(w);
      TLines lanes(w);
      std::size_t bandStart = 0;
      for (std::size_t i = 0; i < nrow; ++i) {
        if (i + 1 < nrow) FetchAhead(root + ncol * (i + 1) + j0, w);
        AddRowAcross(root + ncol * i + j0, w, static_cast<std::int32_t>(i + 1), lanes.For(i), c);
        if (!lanes.BandEnds(i, nrow)) continue;
        // The extremes so far bound the band's sizes.
        for (std::size_t k = 0; k < w; ++k) lanes.Note(BigOf(c.lo[k], c.hi[k]), LeastOf(c.pos[k], c.neg[k]));
        lanes.EndBand(i + 1 - bandStart, [&](std::vector<TExactSum>& sums) {
          for (std::size_t r = bandStart; r <= i; ++r)
            for (std::size_t k = 0; k < w; ++k) sums[k].Add(root[ncol * r + j0 + k]);
        });
        if (rest)
          for (std::size_t r = bandStart; r <= i; ++r)
            for (std::size_t k = 0; k < w; ++k) lanes.AddTo(k, rest[ncol * r + j0 + k]);
        bandStart = i + 1;
      }
      for (std::size_t k = 0; k < w; ++k) {
        colTot[j0 + k + 1] = lanes.Sum(k).Value();
        TExtremes& e = ext[j0 + k + 1];
        e.lo = c.lo[k], e.hi = c.hi[k], e.pos = c.pos[k], e.neg = c.neg[k];
        for (std::size_t a = 0; a < e.rows.size(); ++a) e.rows[a] = c.at[a][k];
      }
    });
  }

  // Totals of the rows when they lie in memory (the table is transposed),
  // and the grand total.
  double RowTotals(double* rowTot) const {
    const std::size_t per = std::max<std::size_t>(1, kPieceValues / std::max<std::size_t>(ncol, 1));
    const std::size_t pieces = (nrow + per - 1) / per;
    std::vector<TExactSum> piece(pieces);
    ForEachPiece(nrow, per, [&](std::size_t p, std::size_t i0, std::size_t i1) {
      for (std::size_t i = i0; i < i1; ++i) {
        TExactSum t;
        t.AddRun(root + ncol * i, ncol);
        if (rest)
          for (std::size_t j = 0; j < ncol; ++j) t.Add(rest[ncol * i + j]);
        rowTot[i + 1] = t.Value();
        piece[p].Add(t);
      }
    });
    TExactSum grand;
    for (const TExactSum& t : piece) grand.Add(t);
    return grand.Value();
  }

  // Row totals, column totals, each column's extremes and the grand total
  // in one pass over the values as they lie, column after column (the table
  // is not transposed). Bands of rows go to the cores.
  double ColumnsAndRows(double* rowTot, double* colTot, std::vector<TExtremes>& ext) const {
    const std::size_t bands = std::max<std::size_t>(1, (nrow + kLineBand - 1) / kLineBand);
    std::vector<TColumnStretch> part(bands * ncol);
    ForEachPiece(bands, 1, [&](std::size_t b, std::size_t, std::size_t) {
      const std::size_t i0 = b * kLineBand, len = std::min(kLineBand, nrow - i0);
      TLines lanes(len);
      std::size_t bandStart = 0;
      for (std::size_t j = 0; j < ncol; ++j) {
        if (j + 1 < ncol) FetchAhead(root + nrow * (j + 1) + i0, len);
        TColumnStretch& c = part[b * ncol + j];
        AddColumnStretch(root + nrow * j + i0, len, lanes.For(j), c);
        lanes.Note(BigOf(c.lo, c.hi), LeastOf(c.pos, c.neg));
        if (rest)
          for (std::size_t i = 0; i < len; ++i) {
            const double r = rest[nrow * j + i0 + i];
            c.total.Add(r);
            lanes.AddTo(i, r);
          }
        if (!lanes.BandEnds(j, ncol)) continue;
        lanes.EndBand(j + 1 - bandStart, [&](std::vector<TExactSum>& sums) {
          for (std::size_t k = bandStart; k <= j; ++k)
            for (std::size_t i = 0; i < len; ++i) sums[i].Add(root[nrow * k + i0 + i]);
        });
        bandStart = j + 1;
      }
      for (std::size_t i = 0; i < len; ++i) rowTot[i0 + i + 1] = lanes.Sum(i).Value();
    });
    TExactSum grand;
    for (std::size_t j = 0; j < ncol; ++j) {
      TExactSum t;
      TExtremes e;
      for (std::size_t b = 0; b < bands; ++b) {
        const TColumnStretch& c = part[b * ncol + j];
        t.Add(c.total);
        e.Join(c, static_cast<std::int32_t>(b * kLineBand));
      }
      colTot[j + 1] = t.Value();
      grand.Add(t);
      ext[j + 1] = e;
    }
    return grand.Value();
  }
};

}  // namespace

void TTableAccess::ForEachWidthRow(std::int32_t col,
                                   const std::function<void(std::int32_t)>& f) const {
  (void)col;
  for (std::int32_t r = 0; r <= NRow(); ++r) f(r);
}

void TTableAccess::ForEachWidthText(
    std::int32_t col, const std::function<void(std::int32_t, const std::string&)>& f) const {
  ForEachWidthRow(col, [&](std::int32_t r) { f(r, Cell(r, col)); });
}

std::uint32_t TSimTabAccess::Colour(std::int32_t row, std::int32_t col) const {
  if (t_.CellColours.IsNil() || row < 0 || col < 0 ||
      static_cast<std::size_t>(row) >= t_.CellColours.size())
    return 0;
  const auto& r = t_.CellColours[static_cast<std::size_t>(row)];
  if (r.IsNil() || static_cast<std::size_t>(col) >= r.size()) return 0;
  return r[static_cast<std::size_t>(col)];
}

std::int32_t TSimTabAccess::ColWidth(std::int32_t col) const {
  if (t_.ColWidths.IsNil() || col < 0 || col > t_.ColWidths.High()) return 0;
  return t_.ColWidths[static_cast<std::size_t>(col)];
}

bool TRealTabForm::Build(std::shared_ptr<const TMat7> values, const PStrVecShared& rowLabels,
                         const PStrVecShared& colLabels, const TRealTabSpec& spec,
                         std::string& err) {
  return Build(std::move(values), {}, rowLabels, colLabels, spec, err);
}

bool TRealTabForm::Build(std::shared_ptr<const TMat7> values, const std::vector<double>& rest,
                         const PStrVecShared& rowLabels, const PStrVecShared& colLabels,
                         const TRealTabSpec& spec, std::string& err) {
  if (spec.ShowMode < 0 || spec.ShowMode > 3) {
    err = "Unknown ShowMode [TRealTabForm]";
    return false;
  }
  if (!values || !values->HoldsData()) {
    err = "Unexpected Nil Pointer [TRealTabForm]";
    return false;
  }
  const std::int32_t sr = values->Dims[7], sc = values->Dims[6];
  if (sr < 0 || sc < 0 || static_cast<std::int64_t>(sr) * sc > static_cast<std::int64_t>(values->Root.size())) {
    err = "Size<0 [TRealTabForm]";
    return false;
  }
  values_ = std::move(values);
  srcRows_ = sr;
  spec_ = spec;
  nrow_ = spec.Transposed ? sc : sr;
  ncol_ = spec.Transposed ? sr : sc;
  rowLabels_ = spec.Transposed ? colLabels : rowLabels;
  colLabels_ = spec.Transposed ? rowLabels : colLabels;
  dec_ = (spec.ShowMode >= 1 && spec.ShowMode <= 3 && spec.Decimals < 3) ? 3 : spec.Decimals;
  lastRow_ = nrow_ >= 2 ? nrow_ + 1 : nrow_;
  lastCol_ = ncol_ >= 2 ? ncol_ + 1 : ncol_;
  labelOverrides_.clear();

  // Exact totals, as the builders sum them, so every text agrees with
  // theirs to the last digit; the same pass finds each column's extremes.
  rowTot_.assign(static_cast<std::size_t>(nrow_) + 2, 0.0);
  colTot_.assign(static_cast<std::size_t>(ncol_) + 2, 0.0);
  const auto cols = static_cast<std::size_t>(ncol_) + 2;
  std::vector<TExtremes> ext(cols);
  // The total column's texts, whatever is shown, are widest where the row
  // totals are.
  TExtremes totals;
  auto keepRows = [&](std::vector<std::array<std::int32_t, 5>>& rows) {
    rows.assign(cols, {0, 0, 0, 0, 0});
    for (std::size_t j = 1; j <= static_cast<std::size_t>(ncol_); ++j) rows[j] = ext[j].rows;
    rows[static_cast<std::size_t>(ncol_) + 1] = totals.rows;
    widthVals_.assign(cols, {0, 0, 0, 0});
    for (std::size_t j = 1; j <= static_cast<std::size_t>(ncol_); ++j)
      widthVals_[j] = {ext[j].lo, ext[j].hi, ext[j].pos, ext[j].neg};
  };
  const bool withRest = rest.size() == values_->Root.size() && !rest.empty();
  const TStoredTable stored{values_->Root.data(), static_cast<std::size_t>(nrow_),
                            static_cast<std::size_t>(ncol_), spec.Transposed,
                            withRest ? rest.data() : nullptr};
  if (spec.Transposed) {
    grand_ = stored.RowTotals(rowTot_.data());
    stored.ColumnsAcross(colTot_.data(), ext);
  } else {
    grand_ = stored.ColumnsAndRows(rowTot_.data(), colTot_.data(), ext);
  }
  for (std::int32_t i = 1; i <= nrow_; ++i) totals.Note(i, rowTot_[static_cast<std::size_t>(i)]);
  keepRows(widthRows_);
  if (spec.LevelsPlusShares) {
    // Every level stands behind at least one "_", also one wider than the
    // grand total (values that cancel in it); a column's widest value text,
    // as the widest row total, is among its extremes.
    std::size_t w = FormatTableSum(dec_, grand_).size();
    for (std::int32_t r : totals.rows)
      if (r > 0) w = std::max(w, FormatTableSum(dec_, rowTot_[static_cast<std::size_t>(r)]).size());
    for (std::int32_t j = 1; j <= ncol_; ++j) {
      w = std::max(w, FormatTableSum(dec_, colTot_[static_cast<std::size_t>(j)]).size());
      for (std::int32_t r : widthRows_[static_cast<std::size_t>(j)])
        if (r > 0) w = std::max(w, FormatTableReal(dec_, Raw(r, j)).size());
    }
    levelWidth_ = w + 1;
  }

  // Within a column, values, column shares and matrix shares share one
  // divisor, so their extremes lie where the values' do; row shares do not.
  levelRows_.clear();
  if (spec.ShowMode == 1) {
    if (spec.LevelsPlusShares) levelRows_ = widthRows_;
    const double perCol = ncol_ > 0 ? 1.0 / ncol_ : 0.0;
    const double* rowTot = rowTot_.data();
    stored.ColumnsThrough(ext, [&](std::size_t i, double v) {
      return FormShare(v, rowTot[i], spec.ZeroShares, perCol);
    });
    keepRows(widthRows_);
  }
  widths_.assign(static_cast<std::size_t>(lastCol_) + 1, 0);
  // Columns are weighed apart: many columns go to the cores.
  ForEachPiece(widths_.size(), 64, [&](std::size_t, std::size_t c0, std::size_t c1) {
    for (std::size_t c = c0; c < c1; ++c) {
      double w = 0;
      ForEachWidthText(static_cast<std::int32_t>(c),
                       [&](std::int32_t, const std::string& t) { w = std::max(w, RawTextWidth(t)); });
      widths_[c] = WidthInLetters(w);
    }
  });
  return true;
}

bool TRealTabForm::MeasuredWhole(std::int32_t col) const {
  // The label column is read whole, as is any small table.
  return col == 0 || static_cast<std::int64_t>(lastRow_ + 1) * (lastCol_ + 1) <= kAllWidthCells;
}

void TRealTabForm::ForEachWidthRow(std::int32_t col,
                                   const std::function<void(std::int32_t)>& f) const {
  if (col < 0 || col > lastCol_) return;
  if (MeasuredWhole(col)) {
    for (std::int32_t r = 0; r <= lastRow_; ++r) f(r);
    return;
  }
  f(0);
  std::vector<std::int32_t> seen;
  auto offer = [&](const std::array<std::int32_t, 5>& w) {
    for (std::int32_t r : w)
      if (r > 0 && std::find(seen.begin(), seen.end(), r) == seen.end()) {
        seen.push_back(r);
        f(r);
      }
  };
  offer(widthRows_[static_cast<std::size_t>(col)]);
  if (!levelRows_.empty()) offer(levelRows_[static_cast<std::size_t>(col)]);
  if (lastRow_ > nrow_) f(lastRow_);
}

void TRealTabForm::ForEachWidthText(
    std::int32_t col, const std::function<void(std::int32_t, const std::string&)>& f) const {
  if (col < 0 || col > lastCol_) return;
  if (MeasuredWhole(col) || (!spec_.LevelsPlusShares && (col > ncol_ || widthVals_.empty()))) {
    TTableAccess::ForEachWidthText(col, f);
    return;
  }
  if (!spec_.LevelsPlusShares) {
    // The rows ForEachWidthRow offers; an extreme's text from the value noted
    // with it, without going back to the table.
    const auto& rows = widthRows_[static_cast<std::size_t>(col)];
    const auto& vals = widthVals_[static_cast<std::size_t>(col)];
    ForEachWidthRow(col, [&](std::int32_t r) {
      const auto k = static_cast<std::size_t>(std::find(rows.begin(), rows.begin() + 4, r) - rows.begin());
      if (r < 1 || r > nrow_ || k == 4) {
        f(r, Cell(r, col));
        return;
      }
      f(r, FormCut255(FormatTableCell(dec_, spec_.ShowMode == 1 ? vals[k] : CellShow(r, col, vals[k]),
                                  spec_.ShowMode == 0)));
    });
    return;
  }
  std::vector<std::int32_t> rows;
  ForEachWidthRow(col, [&](std::int32_t r) {
    if (r >= 1 && r <= nrow_) rows.push_back(r);
    else f(r, Cell(r, col));
  });
  // Each part's widest form, in any font, is among these rows; every share
  // joined with every level bounds each text of the column from above.
  std::vector<std::string> shares, levels;
  for (std::int32_t r : rows) {
    shares.push_back(ShareText(r, col));
    levels.push_back(LevelText(r, col));
  }
  for (std::size_t a = 0; a < rows.size(); ++a)
    for (const std::string& l : levels) f(rows[a], FormCut255(shares[a] + l));
}

double TRealTabForm::Raw(std::int32_t i, std::int32_t j) const {
  const std::int32_t a = spec_.Transposed ? j : i;
  const std::int32_t b = spec_.Transposed ? i : j;
  return static_cast<double>(
      values_->Root[static_cast<std::size_t>(a - 1) +
                    static_cast<std::size_t>(srcRows_) * static_cast<std::size_t>(b - 1)]);
}

double TRealTabForm::CellShow(std::int32_t i, std::int32_t j, double v) const {
  const bool zs = spec_.ZeroShares;
  const double nR = nrow_, nC = ncol_;
  switch (spec_.ShowMode) {
    case 0: return v;
    case 1: return FormShare(v, rowTot_[static_cast<std::size_t>(i)], zs, nC > 0 ? 1.0 / nC : 0.0);
    case 2: return FormShare(v, colTot_[static_cast<std::size_t>(j)], zs, nR > 0 ? 1.0 / nR : 0.0);
    default: return FormShare(v, grand_, zs, nR * nC > 0 ? 1.0 / (nR * nC) : 0.0);
  }
}

double TRealTabForm::ShowValue(std::int32_t i, std::int32_t j) const {
  const bool zs = spec_.ZeroShares;
  const double T = grand_;
  const double nR = nrow_, nC = ncol_;
  const double perCol = nC > 0 ? 1.0 / nC : 0.0;
  const double perRow = nR > 0 ? 1.0 / nR : 0.0;
  const int mode = spec_.ShowMode;
  if (i <= nrow_ && j <= ncol_) return CellShow(i, j, Raw(i, j));
  if (i <= nrow_) {
    const double r = rowTot_[static_cast<std::size_t>(i)];
    switch (mode) {
      case 0: return r;
      case 1: return FormShare(r, r, zs, 1.0);
      default: return FormShare(r, T, zs, perRow);
    }
  }
  if (j <= ncol_) {
    const double c = colTot_[static_cast<std::size_t>(j)];
    switch (mode) {
      case 0: return c;
      case 2: return FormShare(c, c, zs, 1.0);
      default: return FormShare(c, T, zs, perCol);
    }
  }
  return mode == 0 ? T : FormShare(T, T, zs, 1.0);
}

double TRealTabForm::Level(std::int32_t i, std::int32_t j) const {
  if (i <= nrow_ && j <= ncol_) return Raw(i, j);
  if (i <= nrow_) return rowTot_[static_cast<std::size_t>(i)];
  if (j <= ncol_) return colTot_[static_cast<std::size_t>(j)];
  return grand_;
}

std::string TRealTabForm::Label(std::int32_t row, std::int32_t col) const {
  for (const auto& o : labelOverrides_)
    if (o.first.first == row && o.first.second == col) return o.second;
  if (row == 0 && col == 0) return " ";
  const bool isRow = col == 0;
  const std::int32_t k = isRow ? row : col;
  const std::int32_t count = isRow ? nrow_ : ncol_;
  if (k == count + 1) return "Total";
  const PStrVecShared& labels = isRow ? rowLabels_ : colLabels_;
  const bool have = !spec_.NumbersOnly && labels && k <= labels->High();
  if (!have) return FormIntText(k);
  const std::string& l = (*labels)[static_cast<std::size_t>(k)];
  return spec_.NumberLabels ? FormIntText(k) + " " + l : l;
}

std::string TRealTabForm::ShareText(std::int32_t i, std::int32_t j) const {
  return FormatTableCell(dec_, ShowValue(i, j), spec_.ShowMode == 0 && i <= nrow_ && j <= ncol_);
}

std::string TRealTabForm::LevelText(std::int32_t i, std::int32_t j) const {
  std::string lv = FormatTableCell(dec_, Level(i, j), i <= nrow_ && j <= ncol_);
  if (lv.size() < levelWidth_) lv.insert(0, levelWidth_ - lv.size(), '_');
  return lv;
}

std::string TRealTabForm::ValueText(std::int32_t i, std::int32_t j) const {
  std::string s = ShareText(i, j);
  if (spec_.LevelsPlusShares) s += LevelText(i, j);
  return FormCut255(std::move(s));
}

std::string TRealTabForm::Cell(std::int32_t row, std::int32_t col) const {
  if (!values_ || row < 0 || col < 0 || row > lastRow_ || col > lastCol_) return {};
  if (row == 0 || col == 0) return Label(row, col);
  return ValueText(row, col);
}

std::uint32_t TRealTabForm::Colour(std::int32_t row, std::int32_t col) const {
  if (!spec_.Colour || spec_.LevelsPlusShares || ncol_ < 1 || row < 1 || col < 1 ||
      row > nrow_ || col > ncol_)
    return 0;
  const double v = Raw(row, col);
  const double T = grand_;
  double num, den;
  if (nrow_ == 1) {
    num = v;
    den = T / ncol_;
  } else if (ncol_ == 1) {
    num = v;
    den = T / nrow_;
  } else {
    num = v * T;
    den = rowTot_[static_cast<std::size_t>(row)] * colTot_[static_cast<std::size_t>(col)];
  }
  return ShadeColour(den == 0 ? 1.0 : num / den);
}

std::int32_t TRealTabForm::ColWidth(std::int32_t col) const {
  if (col < 0 || static_cast<std::size_t>(col) >= widths_.size()) return 0;
  return widths_[static_cast<std::size_t>(col)];
}

void TRealTabForm::SetLabelCell(std::int32_t row, std::int32_t col, const std::string& text) {
  if (row != 0 && col != 0) return;
  for (auto& o : labelOverrides_)
    if (o.first.first == row && o.first.second == col) {
      o.second = text;
      return;
    }
  labelOverrides_.push_back({{row, col}, text});
  if (col >= 0 && static_cast<std::size_t>(col) < widths_.size())
    widths_[static_cast<std::size_t>(col)] =
        std::max(widths_[static_cast<std::size_t>(col)], WidthInLetters(RawTextWidth(text)));
}

bool TableAsTabText(const TTableAccess& t, std::int32_t flags, std::string& text,
                    std::string& err) {
  if (const SimTab* s = t.Table()) return SimTabAsTabText(*s, flags, text, err);
  text.clear();
  if (t.NRow() < 0 || t.NCol() < 0) {
    err = "nothing to copy";
    return false;
  }
  const bool tr = (flags & kSimTabTransposed) != 0;
  // Ranges in the output's own rows and columns.
  std::int32_t r0 = tr ? t.FirstDataCol() : t.FirstDataRow();
  std::int32_t c0 = tr ? t.FirstDataRow() : t.FirstDataCol();
  std::int32_t r1 = tr ? t.LastDataCol() : t.LastDataRow();
  std::int32_t c1 = tr ? t.LastDataRow() : t.LastDataCol();
  if ((flags & 0xFF) != 0) r0 = c0 = 0;
  if ((flags & 0xFF00) != 0) {
    r1 = tr ? t.NCol() : t.NRow();
    c1 = tr ? t.NRow() : t.NCol();
  }
  std::string out;
  // One line's length sizes the whole text, so a large table is not copied
  // again and again as it grows.
  if (r1 >= r0) {
    std::size_t line = 2;
    for (std::int32_t c = c0; c <= c1; ++c) line += 1 + (tr ? t.Cell(c, r1) : t.Cell(r1, c)).size();
    out.reserve(line * static_cast<std::size_t>(r1 - r0 + 1) * 11 / 10);
  }
  for (std::int32_t r = r0; r <= r1; ++r) {
    for (std::int32_t c = c0; c <= c1; ++c) {
      if (c > c0) out += '\t';
      out += tr ? t.Cell(c, r) : t.Cell(r, c);
    }
    out += "\r\n";
  }
  text = std::move(out);
  return true;
}

bool MaterialiseTable(const TTableAccess& t, SimTab& out, std::string& err) {
  if (!InitSimTab(out, t.NRow(), t.NCol(), 1, 1, err)) return false;
  for (std::int32_t r = 0; r <= t.NRow(); ++r)
    for (std::int32_t c = 0; c <= t.NCol(); ++c)
      if (!SetSimTabString(out, r, c, t.Cell(r, c), err)) return false;
  out.FirstDataRow = t.FirstDataRow();
  out.LastDataRow = t.LastDataRow();
  out.FirstDataCol = t.FirstDataCol();
  out.LastDataCol = t.LastDataCol();
  out.LeftAlign = t.LeftAlign();
  return SetUpSimTab(out, err);
}

}  // namespace kx
