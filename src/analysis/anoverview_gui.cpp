/*
 * Builds a fixed-size Qt dialog with a read-only memo and uses it to show the structural
 * singularity text. The constructor creates the child widgets, which the dialog owns, and wires
 * the buttons. FillStSingBox then retitles the box, sets its help topic and replaces the memo's
 * lines, while ShowStSingInfo builds a box, fills it and runs it modally. Filling is separate from
 * running, so a box can be inspected without blocking.
 */
#include "analysis/anoverview_gui.h"
#include "foundations/bytetext_gui.h"

#include "analysis/anstsing.h"
#include "foundations/msgsink.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace kx {

TOverviewBox::TOverviewBox(QWidget* owner) : QDialog(owner) {
  setWindowTitle("Overview of Kivren");
  setFixedSize(592, 400);
  QFont sys = font();
  sys.setPixelSize(13);
  setFont(sys);
  OverviewMemo = new QPlainTextEdit(this);
  OverviewMemo->setObjectName("OverviewMemo");
  OverviewMemo->setGeometry(16, 8, 537, 297);
  OverviewMemo->setReadOnly(true);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(16, 312, 537, 20);
  QFont bold = sys;
  bold.setPixelSize(11);
  bold.setBold(true);
  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setFont(bold);
  OKButton->setGeometry(180, 350, 75, 25);
  HelpBtn = new QPushButton("Help", this);
  HelpBtn->setObjectName("HelpBtn");
  HelpBtn->setFont(bold);
  HelpBtn->setGeometry(340, 350, 75, 25);
  RefreshButton = new QPushButton("Refresh", this);
  RefreshButton->setObjectName("RefreshButton");
  RefreshButton->setGeometry(260, 350, 75, 25);
  RefreshButton->hide();
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
  // Closes the dialog with result 4, which a caller of exec can tell from Accepted (1) and
  // Rejected (0).
  connect(RefreshButton, &QPushButton::clicked, this, [this] { done(Retry); });
  // With no primary screen the box keeps its default place. On a 1920 by 1080 screen at the origin
  // the two centres are (959, 539) and (295, 199), so the corner goes to (664, 340).
  if (QScreen* s = QGuiApplication::primaryScreen())
    move(s->geometry().center() - rect().center());
}

void TOverviewBox::HelpBtnClick() { ShowHelpContext(HelpBtnTopic != 0 ? HelpBtnTopic : HelpTopic); }

void FillStSingBox(TOverviewBox& box, std::int32_t rankDeficiency, std::int32_t shownCount,
                   const std::vector<std::string>& equations, int helpTopic,
                   const std::vector<std::string>& variables) {
  box.setWindowTitle("Structural Singularity Information");
  box.HelpBtnTopic = helpTopic;
  box.Label1->hide();
  box.RefreshButton->hide();
  box.OverviewMemo->clear();
  for (const auto& l : StSingInfoLines(rankDeficiency, shownCount, equations, variables))
    box.OverviewMemo->appendPlainText(BytesText(l));
}

void ShowStSingInfo(std::int32_t rankDeficiency, std::int32_t shownCount,
                    const std::vector<std::string>& equations, QWidget* owner, int helpTopic,
                    const std::vector<std::string>& variables) {
  TOverviewBox box(owner);
  FillStSingBox(box, rankDeficiency, shownCount, equations, helpTopic, variables);
  box.exec();
}

}  // namespace kx
