// Tables read one cell at a time: a string table as it stands, or a real
// slice whose values, totals, shares and colours are made when a cell is
// asked for, in the very texts MakeR2Table and MakeLevelsPlusSharesR2Table
// write. A large slice so never becomes one string per value.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hardata/harfile.h"
#include "hardata/simtab.h"

namespace kx {

// The one way every user of a shown table (grid, copy, export, print,
// search, charts) reads it.
class TTableAccess {
 public:
  virtual ~TTableAccess() = default;
  virtual std::int32_t NRow() const = 0;  // last row; row 0 the column labels
  virtual std::int32_t NCol() const = 0;  // last column; column 0 the row labels
  virtual std::string Cell(std::int32_t row, std::int32_t col) const = 0;
  // Colour word 0xBBGGRR00 of a cell; 0 none.
  virtual std::uint32_t Colour(std::int32_t row, std::int32_t col) const = 0;
  // Width of a column in average letters (SimTab's ColWidths).
  virtual std::int32_t ColWidth(std::int32_t col) const = 0;
  // Calls f with every row whose text may be the widest of the column (row 0
  // among them); by default every row.
  virtual void ForEachWidthRow(std::int32_t col, const std::function<void(std::int32_t)>& f) const;
  // Calls f with texts, each as wide as a text the column shows or wider,
  // among them the widest (with the row each stands for); by default the
  // texts of ForEachWidthRow's rows.
  virtual void ForEachWidthText(
      std::int32_t col, const std::function<void(std::int32_t, const std::string&)>& f) const;
  virtual std::int32_t FirstDataRow() const = 0;
  virtual std::int32_t LastDataRow() const = 0;
  virtual std::int32_t FirstDataCol() const = 0;
  virtual std::int32_t LastDataCol() const = 0;
  virtual bool LeftAlign() const = 0;
  // The string table behind the access, when there is one.
  virtual const SimTab* Table() const { return nullptr; }
};

// Access to a string table that the access owns.
class TSimTabAccess final : public TTableAccess {
 public:
  TSimTabAccess() = default;
  explicit TSimTabAccess(SimTab t) : t_(std::move(t)) {}
  SimTab& Tab() { return t_; }
  std::int32_t NRow() const override { return SimTabIsEmpty(t_) ? -1 : t_.NRow; }
  std::int32_t NCol() const override { return SimTabIsEmpty(t_) ? -1 : t_.NCol; }
  std::string Cell(std::int32_t row, std::int32_t col) const override {
    return SimTabCell(t_, row, col);
  }
  std::uint32_t Colour(std::int32_t row, std::int32_t col) const override;
  std::int32_t ColWidth(std::int32_t col) const override;
  std::int32_t FirstDataRow() const override { return t_.FirstDataRow; }
  std::int32_t LastDataRow() const override { return t_.LastDataRow; }
  std::int32_t FirstDataCol() const override { return t_.FirstDataCol; }
  std::int32_t LastDataCol() const override { return t_.LastDataCol; }
  bool LeftAlign() const override { return t_.LeftAlign; }
  const SimTab* Table() const override { return &t_; }

 private:
  SimTab t_;
};

// What a real table shows; the arguments of MakeR2Table.
struct TRealTabSpec {
  std::int32_t Decimals = 3;
  std::int32_t ShowMode = 0;      // 0 values, 1 row, 2 column, 3 matrix shares
  bool ZeroShares = false;        // a zero total gives equal shares
  bool Transposed = false;        // rows shown are the slice's columns
  bool NumbersOnly = false;
  bool Colour = false;
  bool NumberLabels = false;
  bool LevelsPlusShares = false;  // MakeLevelsPlusSharesR2Table's cells
};

// A real table over a slice held column by column (rows vary fastest), as
// ReduceMat7_2 leaves it: rows at position 7, columns at position 6.
class TRealTabForm final : public TTableAccess {
 public:
  // values: rows*cols floats, shared with the caller (kept alive while the
  // form lives). Labels may be nil. Totals and column extremes are found
  // here in one pass; false with err ("Size<0", "Unknown ShowMode").
  bool Build(std::shared_ptr<const TMat7> values, const PStrVecShared& rowLabels,
             const PStrVecShared& colLabels, const TRealTabSpec& spec, std::string& err);
  // rest: what each value lacks of the exact sum it stands for (a summed
  // slice, as ReduceMat7_2 gives it), in the values' order, or empty; the
  // totals are then the exact sums of the header's own elements.
  bool Build(std::shared_ptr<const TMat7> values, const std::vector<double>& rest,
             const PStrVecShared& rowLabels, const PStrVecShared& colLabels, const TRealTabSpec& spec,
             std::string& err);

  // Replaces the text of a label cell (row 0 or column 0): the corner texts.
  void SetLabelCell(std::int32_t row, std::int32_t col, const std::string& text);

  std::int32_t NRow() const override { return lastRow_; }
  std::int32_t NCol() const override { return lastCol_; }
  std::string Cell(std::int32_t row, std::int32_t col) const override;
  std::uint32_t Colour(std::int32_t row, std::int32_t col) const override;
  std::int32_t ColWidth(std::int32_t col) const override;
  // Up to a few thousand rows, every row; beyond, a value column's widest
  // texts are those of its extremes, of the values nearest zero on either
  // side (the flexible format gives them the most decimals), of a zero and
  // of its total.
  void ForEachWidthRow(std::int32_t col, const std::function<void(std::int32_t)>& f) const override;
  // A level with its share shows two numbers side by side, whose widest
  // forms may stand in different rows: a large table's value column offers
  // the widest share of its rows joined with each of their widest levels.
  void ForEachWidthText(std::int32_t col,
                        const std::function<void(std::int32_t, const std::string&)>& f) const override;
  std::int32_t FirstDataRow() const override { return 1; }
  std::int32_t LastDataRow() const override { return nrow_; }
  std::int32_t FirstDataCol() const override { return 1; }
  std::int32_t LastDataCol() const override { return ncol_; }
  bool LeftAlign() const override { return false; }

  // The value a cell shows (share or level) in display coordinates, totals
  // included.
  double ShowValue(std::int32_t i, std::int32_t j) const;

 private:
  double Raw(std::int32_t i, std::int32_t j) const;  // display coordinates
  double CellShow(std::int32_t i, std::int32_t j, double raw) const;  // a value cell's
  double Level(std::int32_t i, std::int32_t j) const;
  std::string Label(std::int32_t row, std::int32_t col) const;
  std::string ValueText(std::int32_t i, std::int32_t j) const;
  std::string ShareText(std::int32_t i, std::int32_t j) const;
  std::string LevelText(std::int32_t i, std::int32_t j) const;  // padded, with a share
  bool MeasuredWhole(std::int32_t col) const;
  static std::int32_t TextWidth(const std::string& s);

  std::shared_ptr<const TMat7> values_;
  std::int32_t srcRows_ = 0;  // rows of the slice as stored
  PStrVecShared rowLabels_, colLabels_;
  TRealTabSpec spec_;
  std::int32_t dec_ = 3;
  std::int32_t nrow_ = 0, ncol_ = 0, lastRow_ = -1, lastCol_ = -1;
  std::vector<double> rowTot_, colTot_;  // 1-based display rows and columns
  double grand_ = 0;
  std::size_t levelWidth_ = 0;
  std::vector<std::int32_t> widths_;
  // Per value column: rows of the lowest, highest, smallest positive and
  // largest negative value and of a zero (0 none).
  std::vector<std::array<std::int32_t, 5>> widthRows_;
  // The values in the first four of those rows as the extremes were found:
  // the cells' values, or their shares where row shares are shown. A large
  // table's widths are weighed without going back to its values.
  std::vector<std::array<double, 4>> widthVals_;
  // The same rows for the levels, where shares are shown beside them.
  std::vector<std::array<std::int32_t, 5>> levelRows_;
  std::vector<std::pair<std::pair<std::int32_t, std::int32_t>, std::string>> labelOverrides_;
};

// The texts SimTabAsTabText gives, read through an access (the flags of
// simtab.h: labels, totals, transposed).
bool TableAsTabText(const TTableAccess& t, std::int32_t flags, std::string& text,
                    std::string& err);
// A string table holding every cell of an access (for small tables and tests).
bool MaterialiseTable(const TTableAccess& t, SimTab& out, std::string& err);

}  // namespace kx
