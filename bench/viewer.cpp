// The viewer on a header of 10^7 values: reading alone against open, contents,
// data screen and first paint; the cost of a jump-and-paint by table size; and
// the memory that showing a header adds.
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>

#include <malloc.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <random>
#include <string>

#include "hardata/harfile.h"
#include "viewer/orvane1_gui.h"
#include "viewer/orvanegrid_gui.h"
#include "viewer/taboutput.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The second field of statm is the number of resident pages, counted here as 4096 bytes each. The
// result is 0 if the file cannot be read.
long ResidentBytes() {
  std::ifstream f("/proc/self/statm");
  long size = 0, resident = 0;
  f >> size >> resident;
  return resident * 4096;
}

kx::PHeadRec Real(const std::string& name, std::initializer_list<std::int32_t> sizes) {
  kx::PHeadRec h = kx::NewHeadRec();
  h->Name = name;
  h->LongName = "benchmark values";
  h->Type = "RE";
  h->Storage = "FULL";
  // The sizes and the number of dimensions are filled in before the calls that convert the header
  // and allocate its data.
  h->Dims = kx::HeaderDims7(sizes);
  h->NDim = static_cast<std::int32_t>(sizes.size());
  std::string err;
  if (!kx::TurnRLtoRE(h.get(), err) || !kx::AllocBlankData(h.get(), err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    std::exit(1);
  }
  auto flat = h->HeadMat.Flat();
  // A fixed scatter of values from -400.00 to 599.99, the same on every run. Element 0 is -400.00;
  // for element 1 the remainder is 35761, which gives 357.61 - 400 = -42.39. The product is formed
  // in 64 bits, so it does not wrap at these sizes.
  for (std::size_t i = 0; i < flat.size(); ++i)
    flat[i] = static_cast<float>((i * 2654435761u) % 100000) / 100.0f - 400.0f;
  kx::CompleteHeaderRecord(h.get(), err);
  return h;
}

std::string WriteFile(const std::string& path, kx::PHeadRec h) {
  kx::PHarData f;
  std::string err, hn;
  kx::NewHarFile(f, "bench", "now", false, false, err);
  kx::AddHeaderNil(f.get(), h, err);
  if (!kx::WriteHarFile(path, "bench", "now", f.get(), hn, err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    std::exit(1);
  }
  return path;
}

// Mean seconds of a jump to a random cell and the repaint that follows.
double JumpAndPaint(kx::TOrvaneForm& w, int jumps) {
  // The fixed seed gives the same sequence of jumps each time for a table of the same size.
  std::mt19937 rng(7);
  kx::TKxGrid* g = w.DataTable;
  const int rows = g->Model()->rowCount(), cols = g->Model()->columnCount();
  // Cells are numbered from 1 and both ends of the range can be drawn, so the last row and column
  // are included.
  std::uniform_int_distribution<int> r(1, rows), c(1, cols);
  const auto t0 = Clock::now();
  for (int i = 0; i < jumps; ++i) {
    g->ScrollToCell(r(rng), c(rng));
    // repaint() paints at once, where update() would only queue the work for the event loop and
    // leave it out of the timing. The cells and the two header strips are separate viewports, so
    // each is painted by its own call.
    g->viewport()->repaint();
    g->verticalHeader()->viewport()->repaint();
    g->horizontalHeader()->viewport()->repaint();
  }
  return Seconds(t0, Clock::now()) / jumps;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication is constructed, since that is when Qt picks its platform
  // plugin. The offscreen one needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kxbenchXXXXXX";
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string dir = tmpl;
  std::filesystem::create_directories(dir + "/keep");
  std::filesystem::create_directories(dir + "/temp");
  // Both folders lie inside the run's own folder, so the removal at the end takes them away too.
  // They are set before any window is made.
  setenv("ZKKEEP", (dir + "/keep").c_str(), 1);
  setenv("ZKTEMP", (dir + "/temp").c_str(), 1);

  struct Case {
    const char* label;
    std::string file;
  };
  // Both cases hold 10^7 singles, or 40 MB of values, so the difference between them comes from
  // the shape and not from the amount of data.
  const Case big2 = {"10,000 x 1,000", WriteFile(dir + "/big2.har", Real("BIG", {10000, 1000}))};
  const Case big7 = {"10^7 in 7 dims, 5 summed",
                     WriteFile(dir + "/big7.har", Real("B7", {10, 10, 10, 10, 10, 10, 10}))};

  std::printf("viewer benchmark (offscreen)\n");
  for (const Case& c : {big2, big7}) {
    kx::PHarData data;
    bool skipped = false;
    std::string err;
    const auto r0 = Clock::now();
    kx::ReadHarFile(c.file, data, false, false, skipped, err);
    const double readOnly = Seconds(r0, Clock::now());
    // The record from the plain read is let go before the window opens the same file, so the two
    // are not held together.
    data.reset();

    // Held by pointer so that the window can be destroyed in the middle of the loop body, before
    // the warm reads.
    auto first = std::make_unique<kx::TOrvaneForm>();
    kx::TOrvaneForm& w = *first;
    w.resize(1200, 800);
    w.show();
    // Handles the events from showing the window now, so they are not charged to opening the file.
    QApplication::processEvents();
    const auto t0 = Clock::now();
    w.OpenFileForView(c.file);
    const auto t1 = Clock::now();
    // Taken after the file is open, so the memory figure covers only choosing and painting the
    // header. The clock is read again afterwards, which keeps reading /proc out of the times; the
    // total below joins the two spans and skips the gap.
    const long before = ResidentBytes();
    const auto t2 = Clock::now();
    w.ContentsChoose(1);
    const auto t3 = Clock::now();
    w.DataTable->viewport()->repaint();
    const auto t4 = Clock::now();
    const double all = Seconds(t0, t1) + Seconds(t2, t4);
    const long added = ResidentBytes() - before;
    const double values = static_cast<double>(w.Doc().CurHead ? w.Doc().CurHead->NumElements : 0) * 4.0;
    std::printf("%-26s read %.3f s, open+contents+choose+paint %.3f s, ratio %.2f (limit 3)\n",
                c.label, readOnly, all, all / readOnly);
    std::printf("%-26s open+contents %.3f s, choose %.3f s, first paint %.3f s\n", c.label,
                Seconds(t0, t1), Seconds(t2, t3), Seconds(t3, t4));
    std::printf("%-26s memory added by showing %.1f MB for %.1f MB of values, ratio %.2f (limit 2)\n",
                c.label, added / 1e6, values / 1e6, added / values);
    if (c.file == big2.file && w.ShownTable()) {
      // Outputs of the shown table against formatting its values alone.
      const kx::TTableAccess& t = *w.ShownTable();
      std::string buf;
      // Room for the text is set aside before the clock starts, so the baseline is mostly
      // formatting and appending, not moving a growing buffer.
      buf.reserve(static_cast<std::size_t>(t.NRow() + 1) * static_cast<std::size_t>(t.NCol() + 1) * 12);
      const auto b0 = Clock::now();
      char cell[64];
      const auto flat = w.Doc().CurHead->HeadMat.Flat();
      for (std::size_t i = 0; i < flat.size(); ++i) {
        auto r = std::to_chars(cell, cell + sizeof cell, flat[i], std::chars_format::fixed, w.Doc().NDec);
        buf.append(cell, r.ptr);
        // A line ends after elements 999, 1999 and so on, which makes 10,000 lines of 1000 values.
        // The 1000 is tied to the shape of this case.
        buf += (i % 1000 == 999) ? '\n' : '\t';
      }
      const double base = Seconds(b0, Clock::now());
      std::string text, e2;
      const auto x0 = Clock::now();
      kx::TableAsTabText(t, kx::ExportFlags(w.Doc().ExportOpts), text, e2);
      const double tab = Seconds(x0, Clock::now());
      // Drops the large tab text and asks for its memory back before the CSV output is timed.
      text.clear();
      text.shrink_to_fit();
      const auto y0 = Clock::now();
      kx::SaveTableAsCSV(t, kx::ExportFlags(w.Doc().ExportOpts), dir + "/big2.csv", e2);
      const double csv = Seconds(y0, Clock::now());
      std::printf("%-26s to_chars %.3f s, tab text %.3f s (ratio %.2f), CSV %.3f s (ratio %.2f) (limit 2)\n",
                  c.label, base, tab, tab / base, csv, csv / base);
    }
    w.Doc().Modified = false;
    w.close();
    first.reset();
    // Freed memory now stays with the process, and the file is read twice in
    // a thread of its own as the viewer reads it, the second time into the
    // memory the first reading gave back: the read of a machine where fresh
    // memory costs little. Against it the same showing in a new window,
    // whose reading thread takes that memory in turn (the allocator decides;
    // an open near the read's time tells that it did).
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    kx::RunWhileWaiting([&] { kx::ReadHarFile(c.file, data, false, false, skipped, err); });
    data.reset();
    double warmRead = 0;
    kx::RunWhileWaiting([&] {
      // The clock runs inside the worker, so starting the thread and waiting for it are not
      // counted. The untimed read before it has already had the memory once.
      const auto r1 = Clock::now();
      kx::ReadHarFile(c.file, data, false, false, skipped, err);
      warmRead = Seconds(r1, Clock::now());
    });
    // Released before the new window opens, so that its reading can reuse this memory.
    data.reset();
    {
      // The inner block destroys this window before the thresholds are put back and the heap is
      // trimmed.
      kx::TOrvaneForm again;
      again.resize(1200, 800);
      again.show();
      QApplication::processEvents();
      const auto a0 = Clock::now();
      again.OpenFileForView(c.file);
      const auto a1 = Clock::now();
      again.ContentsChoose(1);
      const auto a2 = Clock::now();
      again.DataTable->viewport()->repaint();
      const auto a3 = Clock::now();
      const double warm = Seconds(a0, a3);
      std::printf("%-26s new window: open+contents %.3f s, choose %.3f s, first paint %.3f s; "
                  "warm second read %.3f s, ratio to it %.2f (limit 3)\n",
                  c.label, Seconds(a0, a1), Seconds(a1, a2), Seconds(a2, a3), warmRead, warm / warmRead);
      again.Doc().Modified = false;
      again.close();
    }
    // Returns to glibc's starting values of 128 KiB, and the trim hands free memory back to the
    // system, so the next case does not begin with the memory kept for this one.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    malloc_trim(0);
  }

  std::printf("jump-and-paint (mean of 200 jumps)\n");
  double smallest = 1e9, largest = 0;
  for (auto [label, rows, cols] : {std::tuple{"100 x 100", 100, 100},
                                   std::tuple{"1,000 x 1,000", 1000, 1000},
                                   std::tuple{"10,000 x 1,000", 10000, 1000}}) {
    const std::string file = WriteFile(dir + "/s.har", Real("S", {rows, cols}));
    kx::TOrvaneForm w;
    w.resize(1200, 800);
    w.show();
    QApplication::processEvents();  // shown on the screen before it is timed
    w.OpenFileForView(file);
    w.ContentsChoose(1);
    // An untimed warm-up, so costs paid once after opening stay out of the mean. With the same
    // seed and table, these are also the first 20 of the 200 jumps that are timed.
    JumpAndPaint(w, 20);
    const double t = JumpAndPaint(w, 200);
    smallest = std::min(smallest, t);
    largest = std::max(largest, t);
    std::printf("%-26s %.3f ms\n", label, t * 1e3);
    w.Doc().Modified = false;
    w.close();
  }
  // Shows whether the cost grows with the table: 1.0 ms for the fastest and 1.2 ms for the slowest
  // gives 1.20. The limits in this program are only printed, and missing one does not change the
  // exit status.
  std::printf("largest / smallest %.2f (limit 1.5)\n", largest / smallest);
  std::filesystem::remove_all(dir);
  return 0;
}
