// The pixels of a virtual display's screen, read from the frame buffer file
// that Xvfb keeps in the window dump layout (XServer's screen file): what the
// user sees, with no screenshot tool between.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace kx::testutil {

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

class ScreenShot {
 public:
  // Reads the file; Ok() tells whether it held a screen of 24 or 32 bits a
  // pixel, the only kinds the tests' servers make.
  explicit ScreenShot(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string d{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (d.size() < 100) return;
    auto field = [&d](std::size_t i) {  // the header is big-endian
      std::uint32_t v = 0;
      for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(d[i * 4 + k]);
      return v;
    };
    const std::size_t headerSize = field(0), width = field(4), height = field(5), lsbFirst = field(7) == 0,
                      bits = field(11), perLine = field(12), colours = field(19);
    const std::uint32_t masks[3] = {field(14), field(15), field(16)};
    const std::size_t bytes = bits / 8, start = headerSize + colours * 12;
    if ((bits != 24 && bits != 32) || width == 0 || d.size() < start + perLine * height) return;
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    rgb_.resize(width * height);
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < width; ++x) {
        const char* p = d.data() + start + y * perLine + x * bytes;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < bytes; ++k) {
          const std::uint32_t b = static_cast<unsigned char>(p[k]);
          v |= lsbFirst ? b << (8 * k) : b << (8 * (bytes - 1 - k));
        }
        std::uint32_t out = 0;
        for (const std::uint32_t m : masks) {
          int shift = 0;
          while (m != 0 && ((m >> shift) & 1U) == 0) ++shift;
          out = out << 8 | ((v & m) >> shift & 0xffU);
        }
        rgb_[y * width + x] = out;
      }
  }

  bool Ok() const { return width_ > 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // 0xRRGGBB
  std::uint32_t Pixel(int x, int y) const { return rgb_[static_cast<std::size_t>(y) * width_ + x]; }

  // The part of the rectangle (clipped to the screen, less the rectangles
  // covering it) that is black, 0 to 1; none when nothing of it is left.
  std::optional<double> BlackShare(const ScreenRect& r, const std::vector<ScreenRect>& covered = {}) const {
    std::size_t black = 0, all = 0;
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, height_); ++y)
      for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, width_); ++x) {
        bool hidden = false;
        for (const ScreenRect& c : covered)
          hidden = hidden || (x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height);
        if (hidden) continue;
        ++all;
        black += Pixel(x, y) == 0;
      }
    if (all == 0) return std::nullopt;
    return static_cast<double>(black) / static_cast<double>(all);
  }
  // The rectangle's pixels, row by row.
  std::vector<std::uint32_t> Area(const ScreenRect& r) const {
    std::vector<std::uint32_t> out;
    ForEach(r, [&](std::uint32_t p) { out.push_back(p); });
    return out;
  }

 private:
  template <class Fn>
  void ForEach(const ScreenRect& r, Fn fn) const {
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, height_); ++y)
      for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, width_); ++x) fn(Pixel(x, y));
  }

  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> rgb_;
};

}  // namespace kx::testutil
