// Whole sensitivity analyses from Morlane's main window, offscreen, on a copy
// of the staged sample as it is shipped: a simulation solved with the run's
// stand-ins, then Tools > Sensitivity driven through the set-up window and the
// quadrature choice. The suite's own kembir, tolva, mursen and varnix run from
// the program folder, where the build staged them; the stand-in solver
// answers each point with results that are known functions of what it read,
// so the means and standard deviations are computed here from the quadrature
// rules and compared with the files.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "foundations/solinfo.h"
#include "frontend/mainform_gui.h"
#include "frontend/shockpage.h"
#include "frontend/shockpage_gui.h"
#include "frontend/simcheck.h"
#include "frontend/simlaunch.h"
#include "frontend/simlaunch_gui.h"
#include "frontend/smallwin.h"
#include "frontend/waitform_gui.h"
#include "hardata/harfile.h"
#include "hardata/newdim.h"
#include "hardata/sl4file.h"
#include "msimstandins/ssamodel.h"
#include "sensitivity/morlanewin_gui.h"
#include "sensitivity/pvview.h"
#include "sensitivity/sensform_gui.h"
#include "sensitivity/ssastart_gui.h"
#include "support/nametext.h"
#include "support/onmodal.h"
#include "support/processes.h"
#include "support/samplecopy.h"
#include "support/qtenv.h"
#include "support/solfixture.h"
#include "support/testutil.h"
#include "support/usualclosure.h"
#include "sensitivity/sensstate.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;
using testutil::WriteAll;

// A copy of the staged sample, as the README makes it: the suite's console
// programs of the analysis and the stand-ins of the package's programs come
// with it, and so do the model's parameters and their ties.
class SampleHome : public testutil::SampleCopy {
 public:
  SampleHome() : SampleCopy("ssae2e") {
    std::error_code ec;
    fs::create_directories(Dir() / "results", ec);
  }
};

// ---------------------------------------------------------------------------
// What the analyses must give, worked out from the rules' formulas.

double Sigma(char dist, double a) { return dist == 'u' ? a / std::sqrt(3.0) : a / std::sqrt(6.0); }

// Stroud's 2n points, in units of sigma: coordinate q of point k.
double StroudE(int q, int k, int n) {
  if (q == n && n % 2 == 1) return k % 2 == 1 ? -1 : 1;
  const double t = static_cast<float>((q % 2 == 1 ? q : q - 1) * k * M_PI / n);
  return std::sqrt(2.0) * (q % 2 == 1 ? std::cos(t) : std::sin(t));
}

// Liu's points for two quantities: d = 4 columns, N = 8. The first pass
// gives row 1 (+, -), the second doubles it to (+, -, +, -) and adds
// row 2 (-, -, +, +); points 5 to 8 mirror points 1 to 4.
double LiuE2(int q, int k) {
  static const int rows[2][4] = {{1, -1, 1, -1}, {-1, -1, 1, 1}};
  return k <= 4 ? rows[q - 1][k - 1] : -rows[q - 1][k - 5];
}

struct Expected {
  std::array<double, 6> mean{}, sd{};
};

// Means and standard deviations over equally weighted points; inputs maps
// the deviations of the quantities to what the solver reads.
Expected OverPoints(const std::vector<std::vector<double>>& devs,
                    const std::function<ssamodel::Inputs(const std::vector<double>&)>& inputs) {
  Expected e;
  std::array<double, 6> m2{};
  for (const auto& d : devs) {
    const auto r = ssamodel::Results(inputs(d));
    for (int i = 0; i < 6; ++i) {
      e.mean[i] += r[i] / devs.size();
      m2[i] += r[i] * r[i] / devs.size();
    }
  }
  for (int i = 0; i < 6; ++i) e.sd[i] = std::sqrt(std::max(0.0, m2[i] - e.mean[i] * e.mean[i]));
  return e;
}

// The linear result in closed form: its value at the base, and
// sqrt(sum b_i^2 sigma_i^2) with b_i its slope in quantity i.
std::pair<double, double> LinearClosedForm(
    const std::vector<double>& sigmas,
    const std::function<ssamodel::Inputs(const std::vector<double>&)>& inputs) {
  const std::vector<double> base(sigmas.size(), 0.0);
  const double at0 = ssamodel::Results(inputs(base))[0];
  double var = 0;
  for (std::size_t i = 0; i < sigmas.size(); ++i) {
    std::vector<double> unit = base;
    unit[i] = 1.0;
    const double b = ssamodel::Results(inputs(unit))[0] - at0;
    var += b * b * sigmas[i] * sigmas[i];
  }
  return {at0, std::sqrt(var)};
}

// ---------------------------------------------------------------------------
// Results as the suite's solution reader gives them.

struct Sol {
  std::vector<float> qo, shocks;
};

bool ReadSol(const std::string& file, Sol& out, std::string& err) {
  SolInfoRec rec;
  TSl4FileInfoRec sl4;
  if (!GetSlInfoAndSl4FileRecFromHAFile(file, 0, 10, err, sl4, true, rec, true, true))
    return false;
  PHarData data;
  float shock = 0;
  std::int32_t comp = 0, var = 0;
  if (!AddOneSolutionDataToHarData(file, "cumulative", 1, err, shock, comp, var, data, true, rec,
                                   sl4))
    return false;
  auto values = [&](const std::string& name) {
    const std::int32_t no = FindHeaderNo(data.get(), name);
    if (no <= 0) return std::vector<float>{};
    const THeadRec& r = *data->Headers[static_cast<std::size_t>(no)];
    return std::vector<float>(r.HeadMat.Root.Elems.begin(), r.HeadMat.Root.Elems.end());
  };
  out.qo = values("0003");
  out.shocks = values("0001");
  return out.qo.size() == 6;
}

void ExpectNear(const std::vector<float>& got, const std::array<double, 6>& want,
                const std::string& what) {
  ASSERT_EQ(got.size(), 6u) << what;
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(got[i], want[i], 2e-5 * std::max(1.0, std::fabs(want[i])))
        << what << " qo" << i + 1;
}

// The means and deviations files of an analysis against the worked-out
// values, the linear result also against its closed form; m and d keep them.
void ExpectMoments(const std::string& means, const std::string& sd, const Expected& want, double linMean,
                   double linSd, Sol& m, Sol& d) {
  std::string err;
  ASSERT_TRUE(ReadSol(means, m, err)) << means << ": " << err;
  ASSERT_TRUE(ReadSol(sd, d, err)) << sd << ": " << err;
  ExpectNear(m.qo, want.mean, means);
  ExpectNear(d.qo, want.sd, sd);
  EXPECT_NEAR(m.qo[0], linMean, 2e-5 * std::fabs(linMean));
  EXPECT_NEAR(d.qo[0], linSd, 2e-5 * linSd);
}

// The converted solution beside a solution file (<stem>.sol and .sli, the
// stem taken without the last extension): each variable's header holds the
// solution file's results, shocks included, and the information file names
// each variable with its closure.
void ExpectConverted(const std::string& sl4, const Sol& want) {
  const std::string stem = sl4.substr(0, sl4.rfind('.'));
  std::string err;
  kx::PHarData h;
  bool skipped = false;
  ASSERT_TRUE(ReadHarFile(stem + ".sol", h, false, false, skipped, err)) << stem << ": " << err;
  auto values = [&](const char* name, const char* longName) {
    const std::int32_t no = FindHeaderNo(h.get(), name);
    if (no <= 0) return std::vector<float>{};
    const THeadRec& r = *h->Headers[static_cast<std::size_t>(no)];
    EXPECT_EQ(r.LongName.substr(0, r.LongName.find(" #")), longName) << stem;
    return std::vector<float>(r.HeadMat.Root.Elems.begin(), r.HeadMat.Root.Elems.end());
  };
  const std::vector<float> tms = values("0001", "tms"), qo = values("0003", "qo");
  ASSERT_EQ(qo.size(), want.qo.size()) << stem;
  ASSERT_EQ(tms.size(), want.shocks.size()) << stem;
  for (std::size_t i = 0; i < qo.size(); ++i)
    EXPECT_NEAR(qo[i], want.qo[i], 1e-6 * std::max(1.0f, std::fabs(want.qo[i]))) << stem << " qo" << i + 1;
  for (std::size_t i = 0; i < tms.size(); ++i)
    EXPECT_NEAR(tms[i], want.shocks[i], 1e-6 * std::max(1.0f, std::fabs(want.shocks[i])))
        << stem << " tms" << i + 1;
  const std::string sli = ReadAll(stem + ".sli");
  // Name in 15 columns, size in 6, argument count in 3, then the closure.
  EXPECT_NE(sli.find("tms" + std::string(17, ' ') + "6  2 X "), std::string::npos) << sli;
  EXPECT_NE(sli.find("qo" + std::string(18, ' ') + "6  2 N "), std::string::npos) << sli;
}

// What the stand-in solver recorded it read, one map a solve, in order.
std::vector<std::map<std::string, double>> Received(const std::string& file) {
  std::vector<std::map<std::string, double>> solves;
  std::istringstream in(ReadAll(file));
  for (std::string line; std::getline(in, line);) {
    std::map<std::string, double>& got = solves.emplace_back();
    std::istringstream words(line);
    for (std::string w; words >> w;)
      if (const auto eq = w.find('='); eq != std::string::npos)
        got[w.substr(0, eq)] = std::stod(w.substr(eq + 1));
  }
  return solves;
}

// ---------------------------------------------------------------------------

class SsaE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(testutil::StagedSample() + "/BASIC/basedata.har")) << "sample not staged";
    ASSERT_TRUE(fs::exists(testutil::SimStandin()));
    for (auto n : {"kembir", "tolva", "mursen", "varnix", "pexoa", "dexelta", "clemota"})
      ASSERT_TRUE(fs::exists(home.File(n))) << n << " is not in the staged sample";
    SetLuskSink([this](const TLuskRequest& r) { texts.push_back(r.Text); });
    SetTempMessageSinks([](const std::string&, const std::string&, int) {}, [] {});
    unsetenv("MORLANE_STANDIN_FAIL");
    setenv("COMSPEC", (testutil::StagedSample() + "/kxcmd").c_str(), 1);
    // Started as the README starts it: the package folder is the copy.
    setenv("ZKDIR", home.Path().c_str(), 1);
    f.resize(1200, 800);
    f.show();
    BindMorlaneWindow(f);
    f.FormCreate(home.File("morlane"));
    ASSERT_EQ(f.State.PoldexPath, home.File("poldex"));
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, [this] { AnswerModals(); });
    driver.start();
    texts.clear();
  }
  void TearDown() override {
    driver.stop();
    unsetenv("MORLANE_STANDIN_FAIL");
    EXPECT_TRUE(kx::testutil::WaitUntil([this] { return !BatchJobRunning(f.State); }, kx::testutil::kRunWaitMs));
    SetLuskSink(nullptr);
    SetTempMessageSinks(nullptr, nullptr);
  }

  // Closure, one shock on all of tms of the type chosen on the Shocks page
  // (a power shock of -10 unless said) and Solve, as a user would.
  void SolveSimulation(const char* type = "%change power", const char* value = "-10") {
    ASSERT_TRUE(testutil::TypeUsualClosure(f));
    f.TabbedNotebook1->setCurrentIndex(4);
    f.ExoVarComboBox->setCurrentIndex(f.ExoVarComboBox->findText(QStringLiteral("tms")));
    // tms has a base tax file: a power shock gives the plain statement.
    const int typeItem = f.ShockTypeComboBox->findText(QString::fromLatin1(type));
    ASSERT_GE(typeItem, 0) << type;
    f.ShockTypeComboBox->setCurrentIndex(typeItem);
    if (f.ShockValueEdit->isVisible()) QTest::keyClicks(f.ShockValueEdit, value);
    QTest::mouseClick(f.AddShockButton, Qt::LeftButton);
    f.State.ExperimentName = "cut10";
    f.TabbedNotebook1->setCurrentIndex(5);
    QTest::mouseClick(f.SolveButton, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(Said("New Solution cut10 generated in ")) << ::testing::PrintToString(texts);
    ASSERT_TRUE(f.State.ResultsExist);
    ASSERT_EQ(SensState(f.State).SSA.SimProgZKRelNo, 78200);
    texts.clear();
  }

  bool WaitIdle(int ms = kx::testutil::kRunWaitMs) {
    return kx::testutil::WaitUntil(
        [this] { return !f.DosJobTimer->isActive() && CurrentWaitForm() == nullptr; }, ms);
  }
  bool Said(const std::string& start) const {
    for (const auto& t : texts)
      if (t.rfind(start, 0) == 0) return true;
    return false;
  }
  std::string W(const std::string& name) const { return home.File("work/" + name); }

  // The modal windows of an analysis, answered as the test has set.
  void AnswerModals() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      if (auto* s = dynamic_cast<TSensForm*>(w)) {
        if (setUp) {
          auto act = std::move(setUp);
          setUp = nullptr;
          act(*s);
          s->grab().save(QString::fromStdString(std::string(KX_BINARY_DIR) + "/ssa_setup_" +
                                                 std::string(1, f.State.ModeChar) + ".png"));
          QTest::mouseClick(s->OkBitBtn, Qt::LeftButton);
        }
      } else if (auto* q = dynamic_cast<TSSAQuadF*>(w)) {
        quadCaptions = {q->Items[0]->text().toStdString(), q->Items[1]->text().toStdString()};
        q->Items[quadItem]->click();
        QTest::mouseClick(q->OKBtn, Qt::LeftButton);
      } else if (auto* d = dynamic_cast<QFileDialog*>(w)) {
        // The folder first, then the name typed into it; accepted once the
        // dialog gives back the whole name.
        const QFileInfo name(QString::fromStdString(meansName));
        if (d->windowTitle() != QLatin1String("Name for saving means")) continue;
        if (meansProposed.empty())
          if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            meansProposed = "proposed: " + edit->text().toStdString();
        if (d->directory().absolutePath() != name.absolutePath())
          d->setDirectory(name.absolutePath());
        else if (d->selectedFiles().value(0) == name.absoluteFilePath())
          QMetaObject::invokeMethod(d, "accept");
        else
          kx::testutil::TypeFileName(d, name.fileName());  // typed: the edit has the focus
      }
    }
  }

  static void Pick(QComboBox* c, const char* text) {
    const int i = c->findText(QString::fromLatin1(text));
    ASSERT_GE(i, 0) << text;
    c->setCurrentIndex(i);
  }
  static void Add(TSensForm& s, QRadioButton* type, const char* amount, QRadioButton* dist) {
    type->click();
    dist->click();
    s.ShockValueEdit->clear();
    QTest::keyClicks(s.ShockValueEdit, QString::fromLatin1(amount));
    QTest::mouseClick(s.AddShockButton, Qt::LeftButton);
  }

  // Runs one analysis from the menu to its end; the saving and the viewer
  // question are answered Yes.
  void RunAnalysis(QAction* item) {
    item->trigger();
    ASSERT_TRUE(WaitIdle());
  }

  // A simulation solved, then the shocks analysis run to its end with its
  // means saved as results/firstm1.sl4.
  void RunFirstShocksAnalysis() {
    SolveSimulation();
    setUp = [this](TSensForm& s) { ShockSetUp(s); };
    quadItem = 0;
    meansName = home.File("results/firstm1.sl4");
    RunAnalysis(f.wrtShocks1);
    ASSERT_TRUE(Said("All SSA Solve jobs ended.")) << ::testing::PrintToString(texts);
  }

  // The shocks analysis: quantity 1 moves tms(food,eu) and tms(mfg,eu)
  // together by a change of 2 (uniform); quantity 2 moves tms(food,usa) by
  // 10 percent (triangular).
  void ShockSetUp(TSensForm& s) {
    Pick(s.ExoVarComboBox, "tms");
    Pick(s.ExoDimCombo[0], "All COM");
    s.CheckBox[0]->click();
    Pick(s.ExoDimCombo[1], "eu");
    Add(s, s.VaryTypeC, "2", s.DistUniform);
    s.CheckBox[0]->click();
    Pick(s.ExoDimCombo[0], "food");
    Pick(s.ExoDimCombo[1], "usa");
    Add(s, s.VaryTypeP, "10", s.DistTriangular);
  }
  // The solver also reads the version's parameter file, as it stands.
  static ssamodel::Inputs ShockInputs(const std::vector<double>& d) {
    ssamodel::Inputs x = {{"elas1", 2}, {"elas2", 4}, {"elad1", 1}, {"elad2", 3}, {"sigm1", 1.5}};
    for (int c = 1; c <= 6; ++c) x["tms" + std::to_string(c)] = -10;
    x["tms1"] = x["tms2"] = static_cast<float>(-10 + static_cast<float>(d[0]));
    x["tms3"] = static_cast<float>(-10 * (static_cast<float>(d[1]) / 100 + 1));
    return x;
  }

  SampleHome home;
  TMainForm f;
  QTimer driver;
  std::function<void(TSensForm&)> setUp;
  int quadItem = 0;
  std::vector<std::string> quadCaptions;
  std::string meansName;
  std::string meansProposed;  // what the means dialog's name box held when it opened
  std::vector<std::string> texts;
  ScopedMessageSink sink{[this](const MsgRequest& r) { texts.push_back(r.text); }};
  // Yes to saving the results and to the viewer; No (or OK) to the rest.
  ScopedAskSink ask{[this](const AskRequest& r) {
    texts.push_back(r.text);
    if (r.text.rfind("All SSA Solve jobs ended.", 0) == 0 ||
        r.text.rfind("Do you want to look at the SSA results now?", 0) == 0)
      return static_cast<unsigned>(kMbYes);
    return static_cast<unsigned>((r.buttons & kMbNo) ? kMbNo : kMbOK);
  }};
};

TEST_F(SsaE2eTest, ShocksByStroud) {
  // An installation with the package's results viewer is asked whether to
  // show the results.
  home.StandIn(testutil::SimStandin(), {"pellane"});
  SolveSimulation();
  setUp = [this](TSensForm& s) { ShockSetUp(s); };
  quadItem = 0;
  meansName = home.File("results/shkM1.SL4");
  RunAnalysis(f.wrtShocks1);
  EXPECT_EQ(quadCaptions, (std::vector<std::string>{"Stroud (solve the model 4 times)",
                                                    "Liu (solve the model 8 times)"}));
  ASSERT_TRUE(Said("All SSA Solve jobs ended.")) << ::testing::PrintToString(texts);
  EXPECT_FALSE(Said("SSA job number")) << ::testing::PrintToString(texts);
  EXPECT_FALSE(Said("Some SSA results could not be saved")) << ::testing::PrintToString(texts);
  // The means are offered a name of the experiment's own, never a pattern.
  EXPECT_EQ(meansProposed, "proposed: cut10m1.sl4");
  EXPECT_TRUE(f.isEnabled());
  EXPECT_EQ(ReadAll(W("saclc.clc")), "4\n4\n");

  // What the varied components were: one quantity drives two of them.
  EXPECT_EQ(ReadAll(W("sensanal.dat")),
            " Shock tms 1  * C 1 =  -10  ; tms(\"food\",\"eu\")\n"
            " Shock tms 2  * C 1 =  -10  ; tms(\"mfg\",\"eu\")\n"
            " Shock tms 3  * P 2 =  -10  ; tms(\"food\",\"usa\")\n");

  const double s1 = Sigma('u', 2), s2 = Sigma('t', 10);
  std::vector<std::vector<double>> devs;
  for (int k = 1; k <= 4; ++k) devs.push_back({StroudE(1, k, 2) * s1, StroudE(2, k, 2) * s2});
  const Expected want = OverPoints(devs, ShockInputs);
  const auto [linMean, linSd] = LinearClosedForm({s1, s2}, ShockInputs);
  // Each point's shocks as the solver read them, Stroud's points in order.
  auto solves = Received(W("standin.rcv"));
  ASSERT_EQ(solves.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    const ssamodel::Inputs x = ShockInputs(devs[k]);
    for (auto key : {"tms1", "tms2", "tms3", "tms4", "tms5", "tms6"})
      EXPECT_NEAR(solves[k][key], x.at(key), 1e-5) << key << " at point " << k + 1;
  }
  EXPECT_NEAR(want.mean[0], linMean, 1e-4);
  EXPECT_NEAR(want.sd[0], linSd, 1e-4);

  for (const auto& [means, sd] :
       {std::pair{W("ssameans.sl4"), W("ssa-sd.sl4")},
        std::pair{home.File("results/shkM1.SL4"), home.File("results/shksd.sl4")}}) {
    Sol m, d;
    ExpectMoments(means, sd, want, linMean, linSd, m, d);
    if (::testing::Test::HasFatalFailure()) return;
    // The shocks too: every tms component, the varied ones with their spread.
    ASSERT_EQ(m.shocks.size(), 6u);
    ASSERT_EQ(d.shocks.size(), 6u);
    for (int c = 0; c < 6; ++c) EXPECT_NEAR(m.shocks[c], -10, 1e-5);
    EXPECT_NEAR(d.shocks[0], s1, 1e-5);
    EXPECT_NEAR(d.shocks[1], s1, 1e-5);
    EXPECT_NEAR(d.shocks[2], 0.1 * s2, 1e-5);
    EXPECT_NEAR(d.shocks[3], 0, 1e-5);
    ExpectConverted(means, m);
    ExpectConverted(sd, d);
  }
  // The original solution, converted again after the analysis, is still
  // the simulation's: every tms at -10.
  Sol original;
  std::string err;
  ASSERT_TRUE(ReadSol(W("cut10.sl4"), original, err)) << err;
  ExpectNear(original.qo, ssamodel::Results(ShockInputs({0, 0})), "cut10.sl4");
  ExpectConverted(W("cut10.sl4"), original);

  std::vector<std::string> report;
  {
    std::istringstream in(ReadAll(home.File("results/shkm1.srp")));
    for (std::string l; std::getline(in, l);) report.push_back(l);
  }
  ASSERT_GT(report.size(), 8u);
  EXPECT_EQ(report[0], "Report of Systematic Sensitivity Analysis varying Shocks.");
  EXPECT_EQ(report[1], "Solution file containing means is: " + home.File("results/shkM1.SL4"));
  EXPECT_EQ(report[2],
            "Solution file containing standard deviations is: " + home.File("results/shksd.sl4"));
  EXPECT_EQ(report[3], "This report is: " + home.File("results/shkm1.srp"));
  const std::string whole = ReadAll(home.File("results/shkm1.srp"));
  EXPECT_NE(whole.find("+++ Summary of the Variations (from Sensitivity Choice Form) +++\n" +
                       ReadAll(W("ssashkv.lis")) +
                       "+++ End of Summary of the Variations (from Sensitivity Choice Form) +++"),
            std::string::npos)
      << whole;
  EXPECT_NE(whole.find("vary ELAD with ELAS constant ratio"), std::string::npos);
  EXPECT_NE(whole.find("+++ Command File for the Original Simulation Follows +++\n" +
                       ReadAll(W("cut10.cmf"))),
            std::string::npos);
  EXPECT_EQ(ReadAll(W("ssashkv.lis")).substr(0, 22), "Vary tms(COM,\"eu\") = 2");

  EXPECT_EQ(ReadAll(W("ssasim.seq")), "3 0\n" + W("cut10.sl4") + "\n" +
                                          home.File("results/shkM1.SL4") + "\n" +
                                          home.File("results/shksd.sl4") + "\n");
  ASSERT_TRUE(kx::testutil::WaitUntil([this] { return fs::exists(W("pellane.arg")); }));
  EXPECT_EQ(ReadAll(W("pellane.arg")), W("ssasim.seq") + "\n");
  f.grab().save(QString::fromStdString(std::string(KX_BINARY_DIR) + "/ssa_e2e_main.png"));
}

// A Solve after a shock of each type the Shocks page offers for tms, and
// the shocks analysis of ShockSetUp after it: each type gives tms its
// values from another source, and the analysis must vary them as the
// simulation took them. tms components run (food,eu), (mfg,eu), (food,usa),
// (mfg,usa), (food,row), (mfg,row); the base tax file's p there is -20, -15,
// -10, -5, 0, -8.
struct ShockCase {
  const char* type;
  const char* value;
  std::array<double, 6> tms;
};
const ShockCase kShockCases[] = {
    // Rate changed by -5 per cent: the power shock -p v / 100 = 0.05 p.
    {"%change rate", "-5", {-1.0, -0.75, -0.5, -0.25, 0.0, -0.4}},
    // Target rate 30: (1.3 - w0) 100 / w0 with w0 = 100 / (100 + p), = 30 + 1.3 p.
    {"%target rate", "30", {4.0, 10.5, 17.0, 23.5, 30.0, 19.6}},
    {"%change power", "-10", {-10, -10, -10, -10, -10, -10}},
    // The prepared file tms3.pre: rows food -20 -10 -5, mfg -15 0 -8.
    {"file tms3.pre", "", {-20, -15, -10, 0, -5, -8}},
};

void PrintTo(const ShockCase& c, std::ostream* os) { *os << c.type << " " << c.value; }

class SsaShockTypeTest : public SsaE2eTest, public ::testing::WithParamInterface<ShockCase> {};

TEST_P(SsaShockTypeTest, ShocksVaryAsTheSimulationTookThem) {
  const ShockCase& c = GetParam();
  SolveSimulation(c.type, c.value);
  const std::array<double, 6>& o = c.tms;
  // Brunix lists every shocked component, whatever statement shocked it.
  const std::string list = ReadAll(W("ssashk.lis"));
  for (int k = 1; k <= 6; ++k)
    EXPECT_NE(list.find(" Shock tms " + std::to_string(k) + " = "), std::string::npos) << list;
  setUp = [this](TSensForm& s) { ShockSetUp(s); };
  quadItem = 0;
  meansName = home.File("results/typeM1.sl4");
  RunAnalysis(f.wrtShocks1);
  ASSERT_TRUE(Said("All SSA Solve jobs ended.")) << ::testing::PrintToString(texts);
  EXPECT_FALSE(Said("SSA job number")) << ::testing::PrintToString(texts);

  // Every point kept the shocks that do not vary.
  const auto solves = Received(W("standin.rcv"));
  ASSERT_EQ(solves.size(), 4u);
  for (const auto& got : solves)
    for (int k = 4; k <= 6; ++k)
      EXPECT_NEAR(got.at("tms" + std::to_string(k)), o[k - 1], 1e-5) << k;

  // Quantity 1 moves tms1 and tms2 by d1 (uniform over 2), quantity 2 tms3
  // by d2 per cent (triangular over 10). Stroud's four points put one
  // quantity at -sqrt(2) or +sqrt(2) standard deviations, the other at 0.
  // The parameters are the sample's: ELAS 2 4, ELAD 1 3, SIGM 1.5.
  const double s1 = 2 / std::sqrt(3.0), s2 = 10 / std::sqrt(6.0);
  Expected want;
  // qo1 = 2 tms1 - 3 tms2 + 0.5 tms3 + 4 pop2 + 19.5: slope -1 in d1 and
  // 0.005 tms3 in d2.
  want.mean[0] = 2 * o[0] - 3 * o[1] + 0.5 * o[2] + 19.5;
  want.sd[0] = std::sqrt(s1 * s1 + std::pow(0.005 * o[2] * s2, 2));
  // qo2 = tms1 tms3 + ELAS1 SIGM: the quantities never move together.
  want.mean[1] = o[0] * o[2] + 3;
  want.sd[1] = std::fabs(o[2]) * std::sqrt(s1 * s1 + std::pow(o[0] * s2 / 100, 2));
  // qo3 = tms2^2 + ELAD2^2: (o2 + d1)^2 averages o2^2 + s1^2.
  want.mean[2] = o[1] * o[1] + s1 * s1 + 9;
  want.sd[2] = s1 * std::sqrt(s1 * s1 + 4 * o[1] * o[1]);
  // qo4..qo6 = i - 3 + tms_i / 2 + pop_r, nothing of which varies.
  for (int i = 3; i < 6; ++i) want.mean[i] = i - 2 + 0.5 * o[i];
  Sol m, d;
  ExpectMoments(W("ssameans.sl4"), W("ssa-sd.sl4"), want, want.mean[0], want.sd[0], m, d);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(m.shocks.size(), 6u);
  ASSERT_EQ(d.shocks.size(), 6u);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(m.shocks[k], o[k], 1e-5) << k + 1;
  EXPECT_NEAR(d.shocks[0], s1, 1e-5);
  EXPECT_NEAR(d.shocks[1], s1, 1e-5);
  EXPECT_NEAR(d.shocks[2], std::fabs(o[2]) * s2 / 100, 1e-5);
  for (int k = 3; k < 6; ++k) EXPECT_NEAR(d.shocks[k], 0, 1e-6) << k + 1;
  ExpectConverted(W("ssameans.sl4"), m);
  ExpectConverted(W("ssa-sd.sl4"), d);
}

INSTANTIATE_TEST_SUITE_P(EveryType, SsaShockTypeTest, ::testing::ValuesIn(kShockCases),
                         [](const ::testing::TestParamInfo<ShockCase>& i) {
                           return std::string(i.index == 0   ? "Rate"
                                              : i.index == 1 ? "TargetRate"
                                              : i.index == 2 ? "Power"
                                                             : "File");
                         });

// A parameter analysis after a rate shock: every point solves with the
// shocks computed from the base tax file, and the last job ends well.
TEST_F(SsaE2eTest, ParametersVaryAfterARateShock) {
  SolveSimulation("%change rate", "-5");
  setUp = [](TSensForm& s) {
    Pick(s.ExoVarComboBox, "SIGM");
    Add(s, s.VaryTypeP, "20", s.DistTriangular);
  };
  quadItem = 0;
  meansName = home.File("results/ratepm1.sl4");
  RunAnalysis(f.wrtParameters1);
  ASSERT_TRUE(Said("All SSA Solve jobs ended.")) << ::testing::PrintToString(texts);
  EXPECT_FALSE(Said("SSA job number")) << ::testing::PrintToString(texts);
  const std::array<double, 6> o = kShockCases[0].tms;
  // Stroud's two points for one quantity: SIGM at 1.5 (1 -+ sigma).
  const double sigma = 20 / std::sqrt(6.0) / 100;
  const auto solves = Received(W("standin.rcv"));
  ASSERT_EQ(solves.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(solves[k].at("sigm1"), 1.5 * (1 + (k == 0 ? -sigma : sigma)), 1e-6);
    for (int c = 1; c <= 6; ++c)
      EXPECT_NEAR(solves[k].at("tms" + std::to_string(c)), o[c - 1], 1e-6) << c;
  }
  Expected want;
  // qo1 moves by 10 and qo2 by ELAS1 = 2 for each unit of SIGM.
  want.mean[0] = 2 * o[0] - 3 * o[1] + 0.5 * o[2] + 19.5;
  want.sd[0] = 10 * 1.5 * sigma;
  want.mean[1] = o[0] * o[2] + 3;
  want.sd[1] = 2 * 1.5 * sigma;
  want.mean[2] = o[1] * o[1] + 9;
  for (int i = 3; i < 6; ++i) want.mean[i] = i - 2 + 0.5 * o[i];
  Sol m, d;
  ExpectMoments(W("ssameans.sl4"), W("ssa-sd.sl4"), want, want.mean[0], want.sd[0], m, d);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(m.shocks.size(), 6u);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(m.shocks[k], o[k], 1e-6) << k + 1;
}

TEST_F(SsaE2eTest, ParametersByLiuWithARatioDependent) {
  home.StandIn(testutil::SimStandin(), {"pellane"});  // with the package's results viewer
  SolveSimulation();
  setUp = [](TSensForm& s) {
    EXPECT_EQ(s.ExoVarComboBox->findText(QStringLiteral("ELAD")), -1);  // it follows ELAS
    Pick(s.ExoVarComboBox, "ELAS");
    Pick(s.ExoDimCombo[0], "All COM");
    s.CheckBox[0]->click();
    Add(s, s.VaryTypeC, "0.5", s.DistUniform);
    Pick(s.ExoVarComboBox, "SIGM");
    Add(s, s.VaryTypeP, "20", s.DistTriangular);
  };
  quadItem = 1;
  meansName = home.File("results/parm1.sl4");
  RunAnalysis(f.wrtParameters1);
  EXPECT_EQ(quadCaptions, (std::vector<std::string>{"Stroud (solve the model 4 times)",
                                                    "Liu (solve the model 8 times)"}));
  ASSERT_TRUE(Said("All SSA Solve jobs ended.")) << ::testing::PrintToString(texts);
  EXPECT_FALSE(Said("SSA job number")) << ::testing::PrintToString(texts);
  EXPECT_EQ(ReadAll(W("saclc.clc")), "8\n8\n");

  const double s1 = Sigma('u', 0.5), s2 = Sigma('t', 20);
  auto inputs = [](const std::vector<double>& d) {
    ssamodel::Inputs x;
    for (int c = 1; c <= 6; ++c) x["tms" + std::to_string(c)] = -10;
    const float e1 = static_cast<float>(2 + d[0]), e2 = static_cast<float>(4 + d[0]);
    x["elas1"] = e1;
    x["elas2"] = e2;
    x["elad1"] = 1.0f / 2.0f * e1;
    x["elad2"] = 3.0f / 4.0f * e2;
    x["sigm1"] = static_cast<float>(1.5 * (1 + d[1] / 100));
    return x;
  };
  std::vector<std::vector<double>> devs;
  for (int k = 1; k <= 8; ++k) devs.push_back({LiuE2(1, k) * s1, LiuE2(2, k) * s2});
  const Expected want = OverPoints(devs, inputs);
  const auto [linMean, linSd] = LinearClosedForm({s1, s2}, inputs);

  // What the solver received at every point, in order: the dependent kept
  // its ratio to the parameter it follows.
  auto solves = Received(W("standin.rcv"));
  ASSERT_EQ(solves.size(), 8u);
  for (std::size_t k = 0; k < 8; ++k) {
    auto& got = solves[k];
    const auto& d = devs[k];
    EXPECT_NEAR(got["elas1"], 2 + d[0], 1e-6) << k + 1;
    EXPECT_NEAR(got["elas2"], 4 + d[0], 1e-6) << k + 1;
    EXPECT_NEAR(got["sigm1"], 1.5 * (1 + d[1] / 100), 1e-6) << k + 1;
    EXPECT_NEAR(got["elad1"] / got["elas1"], 0.5, 1e-6) << k + 1;
    EXPECT_NEAR(got["elad2"] / got["elas2"], 0.75, 1e-6) << k + 1;
  }

  for (const auto& [means, sd] :
       {std::pair{W("ssameans.sl4"), W("ssa-sd.sl4")},
        std::pair{home.File("results/parm1.sl4"), home.File("results/parsd.sl4")}}) {
    Sol m, d;
    ExpectMoments(means, sd, want, linMean, linSd, m, d);
    if (::testing::Test::HasFatalFailure()) return;
    // Parameters varied: the standard deviations carry no shocks.
    for (float v : d.shocks) EXPECT_EQ(v, 0.0f);
    ExpectConverted(means, m);
    ExpectConverted(sd, d);
  }
  const std::string report = ReadAll(home.File("results/parm1.srp"));
  EXPECT_EQ(report.substr(0, report.find('\n')),
            "Report of Systematic Sensitivity Analysis varying Parameters.");
  EXPECT_EQ(ReadAll(W("ssasim.seq")), "3 0\n" + W("cut10.sl4") + "\n" +
                                          home.File("results/parm1.sl4") + "\n" +
                                          home.File("results/parsd.sl4") + "\n");
}

// What an economist does on the sample: one simulation, then both analyses
// one after the other, each to its means and standard deviations.
TEST_F(SsaE2eTest, BothAnalysesRunOnTheSampleAsShipped) {
  SolveSimulation();
  setUp = [this](TSensForm& s) { ShockSetUp(s); };
  quadItem = 0;
  meansName = home.File("results/bothM1.sl4");
  RunAnalysis(f.wrtShocks1);
  ASSERT_TRUE(Said("All SSA Solve jobs ended.")) << ::testing::PrintToString(texts);
  for (auto x : {"bothM1.sl4", "bothsd.sl4"})
    EXPECT_TRUE(fs::exists(home.File(std::string("results/") + x))) << x;

  texts.clear();
  setUp = [](TSensForm& s) {
    Pick(s.ExoVarComboBox, "SIGM");
    Add(s, s.VaryTypeP, "20", s.DistTriangular);
  };
  meansName = home.File("results/bothpm1.sl4");
  RunAnalysis(f.wrtParameters1);
  ASSERT_TRUE(Said("All SSA Solve jobs ended.")) << ::testing::PrintToString(texts);
  EXPECT_FALSE(Said("Sorry, you cannot do sensitivity")) << ::testing::PrintToString(texts);
  // One quantity: Stroud's two points move SIGM (1.5 in the sample's
  // parameter file) by minus and plus one standard deviation, in percent.
  const auto solves = Received(W("standin.rcv"));
  ASSERT_EQ(solves.size(), 4u + 2u);
  const double sigma = Sigma('t', 20) / 100;
  EXPECT_NEAR(solves[4].at("sigm1"), 1.5 * (1 - sigma), 1e-5);
  EXPECT_NEAR(solves[5].at("sigm1"), 1.5 * (1 + sigma), 1e-5);
  Sol m, d;
  std::string err;
  ASSERT_TRUE(ReadSol(home.File("results/bothpm1.sl4"), m, err)) << err;
  ASSERT_TRUE(ReadSol(home.File("results/bothpsd.sl4"), d, err)) << err;
  // qo1 moves by 10 for each unit of SIGM.
  EXPECT_NEAR(d.qo[0], 10 * 1.5 * sigma, 1e-4);
}

TEST_F(SsaE2eTest, SolverFailingAtPointThree) {
  SolveSimulation();
  setenv("MORLANE_STANDIN_FAIL", "ulvo:fail@3", 1);
  setUp = [this](TSensForm& s) { ShockSetUp(s); };
  quadItem = 0;
  RunAnalysis(f.wrtShocks1);
  EXPECT_TRUE(Said("SSA job number 3 failed.")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(Said("Error at SSA Job stage - see log window")) << ::testing::PrintToString(texts);
  EXPECT_FALSE(Said("All SSA Solve jobs ended."));
  EXPECT_EQ(ReadAll(W("saclc.clc")), "3\n4\n");
  EXPECT_TRUE(fs::exists(W("ssasim1.flg")));
  EXPECT_EQ(f.TabbedNotebook1->currentIndex(), 5);
  EXPECT_TRUE(f.ErrorLogMemo->isVisible());
  EXPECT_TRUE(f.ErrorLogMemoLabel->isVisible());
  const std::string log = ReadAll(W("ssasim1.log"));
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(f.ErrorLogMemo->toPlainText().trimmed().toStdString(),
            QString::fromStdString(log).trimmed().toStdString());
  EXPECT_TRUE(f.isEnabled());
  EXPECT_EQ(CurrentWaitForm(), nullptr);
}

// A second analysis whose solver fails at its last point, after that
// point's batch deleted the first analysis's results in the work folder and
// the simulation's solution file that it makes again at the end: the box
// says what the solver said and names each of those files.
TEST_F(SsaE2eTest, AFailureAtTheLastPointNamesTheEarlierResultsItRemoved) {
  ASSERT_NO_FATAL_FAILURE(RunFirstShocksAnalysis());
  const std::vector<std::string> earlier = {W("ssameans.sl4"), W("ssa-sd.sl4"), W("ssameans.sol"),
                                            W("ssa-sd.sol"), W("cut10.sol")};
  for (const std::string& file : earlier) ASSERT_TRUE(fs::exists(file)) << file;

  texts.clear();
  setenv("MORLANE_STANDIN_FAIL", "ulvo:fail@4", 1);
  setUp = [this](TSensForm& s) { ShockSetUp(s); };
  RunAnalysis(f.wrtShocks1);
  const auto box = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
    return t.rfind("SSA job number 4 failed.\r\n", 0) == 0;
  });
  ASSERT_NE(box, texts.end()) << ::testing::PrintToString(texts);
  EXPECT_NE(box->find(" said:\r\n  %% Stand-in "), std::string::npos) << *box;
  EXPECT_NE(box->find(" failed: asked to fail at point 4\r\n(from " + W("ssasim1.err") + ")\r\n"),
            std::string::npos)
      << *box;
  for (const std::string& file : earlier) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_NE(box->find("\r\nThe earlier results of experiment cut10 were removed by this run and not replaced:\r\n" +
                      home.File("work") + ":\r\n  ssameans.sl4, ssa-sd.sl4, ssameans.sol, ssa-sd.sol, cut10.sol"),
            std::string::npos)
      << *box;
  EXPECT_FALSE(Said("All SSA Solve jobs ended."));
}

TEST_F(SsaE2eTest, StopEndsTheRun) {
  SolveSimulation();
  setenv("MORLANE_STANDIN_FAIL", "ulvo:slow", 1);
  setUp = [this](TSensForm& s) { ShockSetUp(s); };
  quadItem = 0;
  f.wrtShocks1->trigger();
  ASSERT_TRUE(kx::testutil::WaitUntil([] { return CurrentWaitForm() != nullptr; }));
  EXPECT_FALSE(f.isEnabled());
  EXPECT_EQ(CurrentWaitForm()->Label1->text().toStdString(), "Calculating SSA Solution number 1");
  // Stopped while the point's slow model runs.
  ASSERT_TRUE(kx::testutil::WaitUntil([this] { return !testutil::ProcessesOf(home.File("poldex")).empty(); }));
  QTest::mouseClick(CurrentWaitForm()->StopBtn, Qt::LeftButton);
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(f.isEnabled());
  EXPECT_TRUE(Said(kRunStoppedText)) << ::testing::PrintToString(texts);
  EXPECT_FALSE(Said("Old job still running"));
  // The stopped point's solve was ended with its batch; nothing follows it.
  EXPECT_FALSE(BatchJobRunning(f.State));
  // The slow model would have written its solution after four seconds: once
  // no program of the copy runs, nothing is left to write it.
  EXPECT_TRUE(kx::testutil::WaitUntil([this] { return testutil::ProcessesUnder(home.Path()).empty(); },
                                      kx::testutil::kRunWaitMs));
  EXPECT_FALSE(fs::exists(W("ssasim.sl4")));
  EXPECT_EQ(ReadAll(W("saclc.clc")), "1\n4\n");
  EXPECT_FALSE(f.DosJobTimer->isActive());
  EXPECT_FALSE(Said("SSA job number"));
  EXPECT_FALSE(Said("All SSA Solve jobs ended."));

  // Idle again: a new analysis runs with its own wait window.
  unsetenv("MORLANE_STANDIN_FAIL");
  texts.clear();
  setUp = [this](TSensForm& s) { ShockSetUp(s); };
  meansName = home.File("results/againm1.sl4");
  f.wrtShocks1->trigger();
  EXPECT_NE(CurrentWaitForm(), nullptr);
  EXPECT_FALSE(f.isEnabled());
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(Said("All SSA Solve jobs ended.")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(f.isEnabled());
}

// The runner of a point ended from outside (kill): one box says so, naming
// the process that was ended, as a Solve's does; nothing follows the point.
TEST_F(SsaE2eTest, EndedFromOutsideIsToldInOneBox) {
  SolveSimulation();
  setenv("MORLANE_STANDIN_FAIL", "ulvo:slow", 1);
  setUp = [this](TSensForm& s) { ShockSetUp(s); };
  quadItem = 0;
  texts.clear();
  f.wrtShocks1->trigger();
  ASSERT_TRUE(kx::testutil::WaitUntil([] { return CurrentWaitForm() != nullptr; }));
  ASSERT_TRUE(kx::testutil::WaitUntil([this] { return !testutil::ProcessesOf(home.File("poldex")).empty(); }));
  const auto runner = static_cast<pid_t>(f.State.JobProcess.dwProcessId);
  ASSERT_EQ(::kill(runner, SIGTERM), 0);
  ASSERT_TRUE(WaitIdle());
  unsetenv("MORLANE_STANDIN_FAIL");
  EXPECT_TRUE(f.isEnabled());
  ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0].rfind("The run was ended from outside Morlane: the process running it (process " +
                               std::to_string(runner) + ") was sent signal 15 (Terminated)",
                           0),
            0u)
      << texts[0];
  EXPECT_FALSE(Said("All SSA Solve jobs ended."));
  EXPECT_EQ(ReadAll(W("saclc.clc")), "1\n4\n");
  EXPECT_EQ(CurrentWaitForm(), nullptr);
}

// The work folder copied with hard links (a snapshot) after an analysis:
// the next analysis runs on files of the folder's own and leaves the copy
// as it was.
TEST_F(SsaE2eTest, ASnapshotOfTheWorkFolderIsLeftAsItWas) {
  ASSERT_NO_FATAL_FAILURE(RunFirstShocksAnalysis());
  const std::string snap = home.File("snap");
  ASSERT_EQ(std::system(("cp -al '" + home.File("work") + "' '" + snap + "'").c_str()), 0);
  std::map<std::string, std::string> before;
  for (const auto& e : fs::directory_iterator(snap))
    if (e.is_regular_file()) before[e.path().filename().string()] = ReadAll(e.path().string());
  texts.clear();
  setUp = [this](TSensForm& s) { ShockSetUp(s); };
  meansName = home.File("results/secondm1.sl4");
  RunAnalysis(f.wrtShocks1);
  std::map<std::string, std::string> after;
  for (const auto& e : fs::directory_iterator(snap))
    if (e.is_regular_file()) after[e.path().filename().string()] = ReadAll(e.path().string());
  EXPECT_EQ(after, before);
  EXPECT_TRUE(Said("All SSA Solve jobs ended.")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(fs::exists(home.File("results/secondm1.sl4")));
}

}  // namespace

}  // namespace KX_TEST_FILE
