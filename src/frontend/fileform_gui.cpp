/*
 * Lists the files of one folder with their descriptions and lets the user choose one or name a new
 * one, leaving the outcome in ResultPath and ResultDesc. SetupFileDialog comes first and fixes
 * folder, extension and mode; showing the dialog then reads the folder into List and the list box.
 * Painting and clicks look up List by row number, so the two must be refilled together. OK, Cancel
 * and a double click all end in done, which lets an accepting close through only when AcceptChoice
 * agrees.
 */
#include "frontend/fileform_gui.h"

#include <sys/stat.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "foundations/bytetext_gui.h"
#include "foundations/msgsink.h"
#include "foundations/valid8.h"
#include "foundations/vyutil.h"
#include "platform/pathcase.h"
#include "platform/textutil.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {

QString Latin1(const std::string& s) {
  return BytesText(s);
}
std::string ToLatin1(const QString& s) { return TextBytes(s); }

// Draws the entry's name 6 pixels in and its description at seven font
// heights.
class EntryDelegate : public QStyledItemDelegate {
 public:
  // The dialog is also the delegate's Qt parent and deletes it, so dlg_ stays valid for as long as
  // the delegate lives.
  explicit EntryDelegate(TFileFormDlg* dlg) : QStyledItemDelegate(dlg), dlg_(dlg) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& ix) const override {
    const bool selected = opt.state & QStyle::State_Selected;
    p->fillRect(opt.rect, selected ? opt.palette.highlight() : opt.palette.base());
    p->setPen(selected ? opt.palette.highlightedText().color()
                       : opt.palette.color(opt.state & QStyle::State_Enabled ? QPalette::Active
                                                                             : QPalette::Disabled,
                                           QPalette::Text));
    // The row number is the index into List; the item's own text is the full path and is not drawn
    // here.
    const std::size_t i = static_cast<std::size_t>(ix.row());
    const int fh = QFontMetrics(opt.font).height();
    const QRect r = opt.rect;
    // Names and descriptions are bounds-tested separately, because the " No files available" row
    // adds a name but no description. With a font height of 16 the name runs from x = 6 to x =
    // 112, where the description starts.
    if (i < dlg_->List.Names.size())
      p->drawText(QRect(r.left() + 6, r.top(), 7 * fh - 6, r.height()), Qt::AlignVCenter,
                  PathToQString(dlg_->List.Names[i]));
    if (i < dlg_->List.Descriptions.size())
      p->drawText(QRect(r.left() + 7 * fh, r.top(), 1000, r.height()), Qt::AlignVCenter,
                  Latin1(dlg_->List.Descriptions[i]));
  }

 private:
  TFileFormDlg* dlg_;
};

}  // namespace

TFileFormDlg::TFileFormDlg(QWidget* parent) : QDialog(parent) {
  resize(560, 380);
  NameLabel = new QLabel(QStringLiteral("Name for new file"), this);
  NameEdit = new QLineEdit(this);
  // The limit also cuts text set from code, so a proposed name or one copied from the list is held
  // to 8 characters too.
  NameEdit->setMaxLength(8);
  DescLabel = new QLabel(QStringLiteral("Description"), this);
  DescEdit = new QLineEdit(this);
  GuardByteText(DescEdit);
  DescEdit->setMaxLength(80);
  FileListBox = new QListWidget(this);
  FileListBox->setItemDelegate(new EntryDelegate(this));
  FileListBox->setUniformItemSizes(true);
  FileListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  HelpBtn = new QPushButton(QStringLiteral("Help"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(NameLabel);
  lay->addWidget(NameEdit);
  lay->addWidget(DescLabel);
  lay->addWidget(DescEdit);
  lay->addWidget(FileListBox, 1);
  lay->addLayout(buttons);
  // accept calls the overridden done, so an invalid entry keeps the dialog open without any test
  // here.
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpTopic); });
  // In name mode a click copies the entry's name and description into the edits, as a start for
  // overwriting or renaming. In choose mode the selection itself is the answer and the edits are
  // hidden.
  connect(FileListBox, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
    const std::size_t i = static_cast<std::size_t>(FileListBox->row(it));
    if (ChooseMode || i >= List.Names.size() || List.Paths.empty()) return;
    NameEdit->setText(PathToQString(List.Names[i]));
    DescEdit->setText(Latin1(List.Descriptions[i]));
  });
  connect(FileListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
    if (ChooseMode) done(QDialog::Accepted);
  });
}

void TFileFormDlg::SetupFileDialog(const std::string& folder, const std::string& ext,
                                   bool versionsMode, bool chooseMode, int helpTopic,
                                   const std::string& defaultDesc, const std::string& caption) {
  Folder = folder;
  setWindowTitle(Latin1(caption));
  // Ext is set before ProposeNewName and FillFileList use it; both work with the converted form,
  // not with the ext passed in.
  Ext = FileFormExtension(ext);
  HelpTopic = helpTopic;
  VersionsMode = versionsMode;
  ChooseMode = chooseMode;
  // Enter takes the choice or the name typed, never Cancel: a save that
  // Enter dropped without a word would be lost work.
  OKBtn->setDefault(true);
  OKBtn->setAutoDefault(true);
  CancelBtn->setAutoDefault(false);
  HelpBtn->setAutoDefault(false);
  // Clears what an earlier use left, so a dialog set up again does not start with an old answer.
  ResultPath.clear();
  ResultDesc.clear();
  for (QWidget* w : {static_cast<QWidget*>(NameLabel), static_cast<QWidget*>(NameEdit),
                     static_cast<QWidget*>(DescLabel), static_cast<QWidget*>(DescEdit)})
    w->setVisible(!chooseMode);
  if (!chooseMode) {
    DescEdit->setText(Latin1(defaultDesc));
    NameEdit->setText(PathToQString(ProposeNewName(folder, Ext)));
  }
}

void TFileFormDlg::showEvent(QShowEvent* e) {
  // The folder is read again at each showing, before the base class handles the event, so the list
  // is filled when the dialog appears.
  FillFileList();
  QDialog::showEvent(e);
}

void TFileFormDlg::FillFileList() {
  // The kx:: is needed: inside the class the plain name finds this method, which takes no
  // arguments, and not the free function.
  List = kx::FillFileList(Folder, Ext, VersionsMode);
  FileListBox->clear();
  // An earlier fill may have disabled the box for an empty folder.
  FileListBox->setEnabled(true);
  const int h = QFontMetrics(FileListBox->font()).height();
  // The item carries the full path, which AcceptChoice reads back as the result. The width of 1000
  // gives the horizontal scroll bar something to scroll to.
  for (const std::string& p : List.Paths)
    (new QListWidgetItem(PathToQString(p), FileListBox))->setSizeHint(QSize(1000, h));
  if (ChooseMode && List.Names.empty()) {
    // Only Names gets the placeholder. AcceptChoice tests Paths, so the placeholder cannot be
    // returned as a file.
    List.Names.push_back(" No files available");
    (new QListWidgetItem(QString(), FileListBox))->setSizeHint(QSize(1000, h));
    FileListBox->setEnabled(false);
  } else if (ChooseMode) {
    // The list opens with its first entry chosen and the keys: Home, Up or
    // Enter at once act on an entry, never on nothing.
    FileListBox->setCurrentRow(0);
    FileListBox->setFocus();
  }
}

void TFileFormDlg::Error(const std::string& text) { ShowMsg(MsgKind::Error, text, true, HelpTopic); }

bool TFileFormDlg::AcceptChoice() {
  if (ChooseMode) {
    if (List.Paths.empty()) return true;  // nothing to choose: closes without a result
    QListWidgetItem* it = FileListBox->currentItem();
    // The current item can be one that is not selected, so being current is not enough to count as
    // chosen.
    if (it == nullptr || !it->isSelected()) {
      Error("You have not chosen a file");
      return false;
    }
    ResultPath = QStringToPath(it->text());
    return true;
  }
  const std::string typed = QStringToPath(NameEdit->text());
  // The lower-case copy serves the name check only; a new file keeps the case the user typed.
  const std::string name = LowerAscii(typed);
  const std::string desc = Trim(ToLatin1(DescEdit->text()));
  DescEdit->setText(Latin1(desc));
  // The length is taken after trimming, so "ab" followed by blanks counts as 2 and is refused. The
  // trimmed text is already back in the edit by then.
  if (desc.size() < 3) {
    DescEdit->setFocus();
    Error("Description, please");
    return false;
  }
  // Gives the refusals of a name one ending: message, focus back on the name, no result, and false
  // to keep the dialog open.
  auto refuse = [this](const std::string& text) {
    Error(text);
    NameEdit->setFocus();
    ResultPath.clear();
    return false;
  };
  if (name.empty()) return refuse("You have not chosen a file");
  std::string why;
  if (!CheckFileName8(name, why)) return refuse(why + "\r\nChoose another name");
  std::string path = JoinPath(Folder, typed + Ext);
  // The search ignores case, so typing "BASE" finds an existing "base" with the same extension
  // instead of putting a second file beside it.
  const std::string existing = FindNameNoCase(Folder, typed + Ext);
  // A link whose file is not there yet makes a new file: nothing to overwrite.
  struct stat there{};
  if (!existing.empty() && ::stat(existing.c_str(), &there) != 0) {
    path = existing;
  } else if (!existing.empty()) {
    // Any answer other than Yes returns to the dialog with the typed name still there to be
    // changed.
    if (AskMsg(MsgKind::Confirmation, "File name is in use.\r\nOverwrite existing file ?",
               kMbYes | kMbNo | kMbHelp, HelpTopic, kMbNo) != kMbYes) {
      NameEdit->setFocus();
      ResultPath.clear();
      return false;
    }
    path = existing;  // the file overwritten, whatever the case of its name
  }
  ResultPath = path;
  ResultDesc = desc;
  return true;
}

// ResultPath is emptied on the way in, so a cancelled dialog leaves it empty and only a successful
// AcceptChoice fills it. When AcceptChoice returns false the base class is not called and the
// dialog stays open.
void TFileFormDlg::done(int r) {
  ResultPath.clear();
  if (r != QDialog::Accepted) {
    QDialog::done(r);
    return;
  }
  if (AcceptChoice()) QDialog::done(r);
}

}  // namespace kx
