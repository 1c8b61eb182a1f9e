// Seeds written through the test suite's own file builders (solution and
// model-information files of the windowed readers, console solution files) and
// the console library's writers.
#include "fuzz/fuzzkit.h"
#include "fuzz/harseeds.h"

#include "console/safiles.h"
#include "subs/foreign.h"
#include "subs/hartyp.h"
#include "subs/harout.h"
#include "subs/runtime.h"
#include "subs/sol_testutil.h"
#include "subs/zkrcon.h"
#include "support/solfixture.h"

namespace kx::fuzz {

namespace {

// Stops seed making at the first file that could not be built, giving the reason or the step, so
// that a corpus is not left short without notice.
void Must(bool ok, const std::string& what) {
  if (!ok) Fail("seeds", what);
}

// A copy of a native file in the foreign (Old Lahey) layout, made by the
// console library's own converter.
void Foreign(const std::string& from, const std::string& to) {
  int done = 0, ok = 0;
  std::string st;
  ZKTCLF("fuj", from, "lah", to, true, done, ok, st);
}

}  // namespace

// The specs differ so that the readers meet several shapes of file: the default one, one with a
// single subtotal and a single individual column per header, one with the tembra option and no
// texts, and a coefficient-values file beside them.
void SeedSl4File(const std::string& dir) {
  std::string err;
  kxtest::SolFixOptions one;
  one.subtotalsPerHeader = 1;
  one.indivPerHeader = 1;
  Must(kxtest::MakeSolutionSpec().Write(dir + "/run.sl4", err), err);
  Must(kxtest::MakeSolutionSpec(one).Write(dir + "/one.sl4", err, true), err);
  kxtest::SolFixOptions tem;
  tem.tembra = true;
  tem.withTexts = false;
  Must(kxtest::MakeSolutionSpec(tem).Write(dir + "/tembra.sl4", err), err);
  Must(kxtest::MakeCoeffValuesSpec().Write(dir + "/model.cvl", err), err);
}

// The same spec is written twice, the second time with the writer's last flag set, so both forms
// hold equal content and a difference in reading comes from the form alone.
void SeedModelInfo(const std::string& dir) {
  std::string err;
  Must(kxtest::MakeModelInfoSpec().Write(dir + "/model.axt", err), err);
  Must(kxtest::MakeModelInfoSpec().Write(dir + "/model_nf.axt", err, true), err);
  Must(kxtest::MakeCoeffValuesSpec().Write(dir + "/model.cvl", err), err);
}

// Two layouts times two settings of ind give four files, named after both, such as ha_n.sl4 and
// 4b_y.sl4. The console library keeps its units between calls, hence the reset before and the end
// after.
void SeedConsoleSol(const std::string& dir) {
  ConsoleReset();
  int n = 0;
  for (const char* lay : {"ha", "4b"}) {
    for (char ind : {'n', 'y'}) {
      kx::testing::SolModel m;
      m.ind = ind;
      const std::string path = dir + "/" + lay + "_" + ind + ".sl4";
      Must(RtOpen(60, path, RtStatus::Replace, true, false) == 0, "open " + path);
      std::string st;
      kx::testing::WriteSolution(60, lay, m, st);
      Must(st.empty(), st);
      // The unit is closed before the copy is made, because the converter is given the file by its
      // path and needs it complete.
      RtClose(60, false);
      // n is 0 only on the first round, so just the ha file with ind 'n' is converted, as
      // ha_foreign.sl4.
      if (n++ == 0) Foreign(path, dir + "/" + lay + "_foreign.sl4");
    }
  }
  ConsoleEnd();
}

// Adds to the general header-array seeds one file made by the console library's own PUT routines,
// then a copy of that file in the foreign layout.
void SeedConsoleHar(const std::string& dir) {
  WriteHarSeeds(dir);
  ConsoleReset();
  const std::string path = dir + "/console_nf.har";
  Must(RtOpen(61, path, RtStatus::Replace, true, false) == 0, "open " + path);
  std::string st;
  const std::vector<std::string> texts = {"alpha", "beta", "gamma"};
  PUTCV(61, "TXTS", texts, 5, 1, 3, 5, "Three texts", st);
  const std::vector<std::int32_t> ints = {1, 2, 3, 4, 5, 6};
  PUTIM(61, "INTM", ints, 2, 3, 2, 3, "Integers", st);
  // Five of the eight values are zero. The same vector is written as a 2 by 4 array and again as
  // one row of 8.
  const std::vector<float> reals = {1.5f, -2, 0, 0, 0, 7, 0, 0};
  PUTRM(61, "REAM", reals, 2, 4, 2, 4, "Reals", st);
  PUTRV(61, "REAV", reals, 1, 1, 8, "One row", st);
  Must(st.empty(), st);
  // Closing comes before the conversion, which reads the finished file by name.
  RtClose(61, false);
  Foreign(path, dir + "/console_ol.har");
  ConsoleEnd();
}

void SeedAnswers(const std::string& dir) {
  Seed(dir, "dialogue.sti", "a ! first letter\n42\n-3\n1 2 3 4 5 6\nsome text\nn\n500\n0\n3*7 2\nlast!!\n");
  // Lines ended by LF and by CR LF stand in one file, with an empty line between them.
  Seed(dir, "lists.sti", "1, 2, 3*4, 5\n6 7 / 8\n\n9\r\n10\r\n");
}

// Order matters here: the record seeds quote the sum of moments.txt, so that file has to be
// written and closed before any of them is made.
void SeedSaFiles(const std::string& dir) {
  ConsoleReset();
  SaShocks sh;
  sh.present = true;
  sh.s = 2;
  sh.var = {1, 3, 0};
  sh.comp = {2, 1, 0};
  sh.val = {5.0, -2.5, 0.0};
  const std::vector<double> values = {1.0, 2.5, -3.25, 0.0, 1e-7};
  Must(RtOpen(62, dir + "/moments.txt", RtStatus::Replace, true, true) == 0, "open moments");
  Must(SaWriteMoments(62, sh, values) == 0, "moments");
  RtClose(62, false);
  Seed(dir, "record.txt", "KXCOUNTED 1\nmeans\n" + SaSumOfFile(dir + "/moments.txt") + "\n");
  Seed(dir, "means_record.txt",
       SaMeansRecordText(SaSumOfFile(dir + "/moments.txt"), 3, 3, {SaSumOfFile(dir + "/moments.txt"), "1 2"}));
  Seed(dir, "counted_record.txt", SaRecordText("calculation 2", {SaSumOfFile(dir + "/moments.txt"), "1 2"}));
  Seed(dir, "counted_of_record.txt", SaRecordText(SaCountedState(2, 3), {SaSumOfFile(dir + "/moments.txt"), "1 2"}));
  Must(RtOpen(62, dir + "/values.txt", RtStatus::Replace, true, true) == 0, "open values");
  Must(SaWriteValues(62, sh, values) == 0, "values");
  RtClose(62, false);
  // Left at its defaults, so the writer used for moments.txt also gives a file without the shocks
  // set above.
  SaShocks none;
  Must(RtOpen(62, dir + "/plain.txt", RtStatus::Replace, true, true) == 0, "open plain");
  Must(SaWriteMoments(62, none, values) == 0, "plain");
  RtClose(62, false);
  Seed(dir, "fixed.txt", "     1.500000000       -2.00000000             0.00 1234567890123456\n"
                         "     3.000000000\n");
  ConsoleEnd();
}

void SeedTextData(const std::string& dir) {
  Seed(dir, "matrix.dat",
       "! a 2 x 3 matrix\n2 3 real row_order ;\n  1.50000000E+00  2.00000000E+00 -3.25000000E+00\n"
       "  0.00000000E+00  1.00000000E-07  4.00000000E+00\n");
  // Joins repeat counts, one of them behind a '!', with a comma and a tab between values.
  Seed(dir, "repeats.dat", "6 ;\n2*1.5 ! 3*4 hidden\n1,2\t3*0\n");
  Seed(dir, "vector.dat", "4 integer spreadsheet ;\n1,2,3,4\n");
}

}  // namespace kx::fuzz
