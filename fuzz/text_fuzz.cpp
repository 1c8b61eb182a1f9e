// Readers of text files from outside: model information (SLI and MIN), command
// files and their statement cleaners, the batch runner's parser, ini files,
// and text data files with their round trip through the writer.
#include "fuzz/fuzzkit.h"
#include "fuzz/harseeds.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "foundations/cmfutil.h"
#include "foundations/readcmf.h"
#include "foundations/solinfo.h"
#include "hardata/harfile.h"
#include "hardata/haslinf.h"
#include "hardata/rdkaltxt.h"
#include "platform/batchrun.h"
#include "platform/process.h"
#include "platform/inifile.h"
#include "support/buildtree.h"

namespace kx::fuzz {

namespace {

// The length is passed along, so NUL bytes stay inside the text instead of ending it.
std::string Text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Copies the plain files of one fixture folder under their own names, leaving out folders and
// README. With ec given, a folder that cannot be opened makes an empty walk instead of an
// exception.
void CopyFixtures(const std::string& dir, const std::string& sub) {
  const std::filesystem::path from = std::filesystem::path(KX_FIXTURES_DIR) / sub;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(from, ec))
    if (e.is_regular_file() && e.path().filename() != "README")
      CopySeed(dir, e.path().filename().string(), e.path().string());
}

}  // namespace

// --- model information: SLI and MIN ------------------------------------------------

void FuzzSolInfo(const std::uint8_t* data, std::size_t size) {
  // One file goes through three families of readers, each block with a record of its own, so that
  // none starts from what another left.
  const std::string path = ScratchPath("model.sli");
  WriteFile(path, data, size);
  std::string err;
  {
    SolInfoRec rec;
    std::vector<int> all;
    // Every item number from 0 up to kNumSolInfoItems - 1 is asked for, so no item's reader is
    // passed over.
    for (int i = 0; i < kNumSolInfoItems; ++i) all.push_back(i);
    RequestSolInfo(path, all, kSolInfoLowerCaseNames | kSolInfoKeepIsExog, err, rec);
    // The request's result is not looked at: the two additions run even after a refusal and have
    // to cope with a record filled in part or not at all.
    AddCoeffInfoFromMin(path, rec, err);
    AddMinInfoToSolInfo(path, rec, err);
    FreeSolInfo(rec, err);
  }
  {
    SolInfoRec rec;
    // Here the addition follows an accepted request only, the opposite of the block above.
    if (RequestStdSolInfo(path, true, false, err, rec)) AddMinInfoToSolInfo(path, rec, err);
  }
  {
    TSlInfoRec rec;
    if (GetSolInfoJX(path, true, false, err, 10, 0, 0, rec))
      AddMinInfoToSolInfoJX(path, rec, 10, err, false);
    // The line counters need only the path, so they run whether or not the record could be loaded.
    std::int32_t count = 0;
    ReadCoeffCountLine(path, count, err);
    ReadNCVarCountLine(path, count, err);
    ReadVarCountLine(path, count, err);
    ReadSetCountLine(path, count, err);
  }
}

void SeedSolInfo(const std::string& dir) { CopyFixtures(dir, "sli"); }

// --- command files and the statement cleaners -------------------------------------

void FuzzCmf(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchPath("job.cmf");
  WriteFile(path, data, size);
  TOpenCMFFile r;
  // The open reader serves two passes, first by tokens and then by whole statements. The reset
  // between them replaces a second opening. Each pass stops when ok turns false or, at the latest,
  // after 99,999 calls.
  if (OpenCMFFile(path, r)) {
    bool ok = true;
    int guard = 0;
    while (ok && ++guard < 100000) NextCMFToken(r, ok);
    ResetCMFReader(r);
    ok = true;
    guard = 0;
    while (ok && ++guard < 100000) NextCMFStatement(r, ok);
    CloseCMFFile(r);
  }
  std::string desc, paramFile, bad;
  ReadVerbalDescription(path, desc);
  TSolMethodRec m;
  ReadSolMethodFromFile(path, m, paramFile);
  TAccuracyRec a;
  ReadAccuracyFromFile(path, a);
  std::vector<std::string> shocks, closure, names;
  ReadShockStatements(path, shocks);
  ReadClosureStatements(path, closure);
  // Works on the statements gathered two lines earlier, so the closure has to be read first.
  GetClosureVarNames(closure, names, true);
  CheckAllowedKeyWords(path, "shock@exogenous@rest@file@method@steps@", bad);

  // The cleaners, line by line as the statement readers use them.
  std::size_t start = 0;
  const std::string text = Text(data, size);
  // The test is <= so that an empty text, or what follows a last newline, still gives one empty
  // line. For "a\n" the rounds take "a" from 0 and "" from 2, and then start is 3 and the loop
  // ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    HasStatementEnd(line);
    IsBlankOrComment(line);
    IsInteger(line);
    // The three tests above see the line as it came. The cleaners change a copy one after another,
    // so each gets the result of the one before it.
    std::string s = line;
    BlankControlChars(s);
    CutComment(s);
    DeleteBracketed(s);
    SingleBlanks(s);
    DeleteLeadingBlanks(s);
    DeleteTrailingBlanks(s);
    std::string w;
    int next = 1;
    for (int guard = 0; guard < 1000 && next <= static_cast<int>(s.size()); ++guard) {
      // next is both where the search begins and where the following one will, counted from 1. An
      // empty word ends the loop, and the guard ends it should next stop moving.
      GetCMFWord(s, next, w, next);
      if (w.empty()) break;
      ExpandCMFKeyword(w);
    }
    // Comes last because it takes out the blanks that part one word from the next.
    DeleteBlanks(s);
    start = end + 1;
  }
}

// The two texts written here stand beside the fixtures: one of closure statements, one of shocks,
// method and accuracy settings.
void SeedCmf(const std::string& dir) {
  CopyFixtures(dir, "cmf");
  Seed(dir, "closure.cmf",
       "! closure\nexogenous pm tx(\"usa\") ;\nrest endogenous;\nxset small (a,b) ;\n"
       "xsubset small is subset of COM;\nexogenous small;\n");
  Seed(dir, "shocks.cmf",
       "verbal description = a test\n of two lines;\nmethod = euler ;\nsteps = 2 4 6 ;\n"
       "subintervals = 3;\nautomatic accuracy = yes;\naccuracy figures = 5;\n"
       "shock pm(\"food\") = 5 ;\nshock tx = uniform -2.5;\nfile ulvoparm = parms ;\n");
}

// --- the batch runner's parser -------------------------------------------------------

void FuzzBatch(const std::uint8_t* data, std::size_t size) {
  const std::string text = Text(data, size);
  BatchScript script;
  std::vector<std::string> errors;
  // No statement that runs takes a control character or a byte-order mark for
  // part of a program's name, nor cuts an argument short at a NUL.
  if (ParseBatchScript(text, script, errors)) {
    // These checks apply to accepted scripts only. A script that the parser refuses may hold any
    // bytes.
    for (const BatchStatement& st : script.statements) {
      if (st.op == BatchOp::Program && (st.a.find("\xEF\xBB\xBF") != std::string::npos ||
                                        std::any_of(st.a.begin(), st.a.end(), [](char c) {
                                          // The cast matters where char is signed: byte 0xC3 would
                                          // be -61 there, count as less than 0x20, and make an
                                          // accented letter look like a control character.
                                          return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                                        })))
        Fail("batch", "program name with a control character or mark on line " + std::to_string(st.line));
      // Arguments of every kind of statement are looked at, not just those of programs.
      for (const std::string& a : st.args)
        if (a.find('\0') != std::string::npos) Fail("batch", "argument with a NUL on line " + std::to_string(st.line));
      // Characters that show as blanks or as nothing never hide a statement in
      // a program's name.
      if (st.op == BatchOp::Program)
        for (const char* mark : {"\xC2\xA0", "\xC2\xAD", "\xE2\x80\x8B", "\xE2\x80\x8C", "\xE2\x80\x8D",
                                 "\xE2\x80\xAF", "\xE2\x81\xA0", "\xE3\x80\x80"})
          if (st.a.find(mark) != std::string::npos)
            Fail("batch", "program name with an invisible character on line " + std::to_string(st.line));
    }
    // Folder changes and echoes to the screen, with no jump: nothing runs after
    // a cd that failed. Each echo and each bare cd shows one line.
    const bool harmless = std::all_of(script.statements.begin(), script.statements.end(), [](const BatchStatement& st) {
      // Limits what is run to statements that start no program, write no file and never jump. An
      // echo with a redirection is out, as its line would go to a file. Without jumps the
      // statements run from top to bottom, which the count of lines below relies on.
      return st.op == BatchOp::Comment || st.op == BatchOp::Label || st.op == BatchOp::Drive ||
             st.op == BatchOp::Cd || (st.op == BatchOp::Echo && st.redirect.empty());
    });
    // all_of is true for an empty list, so a script without statements has to be ruled out
    // separately.
    if (harmless && !script.statements.empty()) {
      std::ostringstream out, err;
      const std::string start = ScratchPath("batchcwd");
      // The script runs from a scratch folder, so its relative folder changes start there.
      std::filesystem::create_directories(start);
      RunBatchScript(script, start, out, err);
      const std::string e = err.str();
      std::size_t shown = 0;
      // Finds how many lines the script may show at most: one for each echo and bare cd up to the
      // first cd that the error stream reports as failed. For "echo one", "cd x", "echo two", a
      // report on the cd leaves shown at 1, so two lines of output would mean that "echo two" ran.
      // The newline put before e lets a report on its very first line match too.
      for (const BatchStatement& st : script.statements) {
        if (st.op == BatchOp::Echo || (st.op == BatchOp::Cd && st.a.empty())) ++shown;
        // The runner's own line, not one that shows a name holding its words.
        if (st.op == BatchOp::Cd && !st.a.empty() &&
            ("\n" + e).find("\nkxcmd: line " + std::to_string(st.line) + ": the lines after it were not run\n") !=
                std::string::npos)
          break;
      }
      const std::string o = out.str();
      // Fewer lines than shown pass, since the count is an upper bound; only more lines prove that
      // something ran too far.
      if (static_cast<std::size_t>(std::count(o.begin(), o.end(), '\n')) > shown)
        Fail("batch", "lines ran after a cd that failed");
    }
  }
  // From here on the raw text is used, whether or not it parsed as a script.
  SplitBatchArgs(text);
  // A script's interpreter, as a message names it: one line, no blanks around it.
  const std::string interpreter = ScriptInterpreter(text);
  // front() and back() need a character to return, hence the test for an empty name before them.
  if (interpreter.find('\n') != std::string::npos ||
      (!interpreter.empty() && (interpreter.front() == ' ' || interpreter.back() == ' ')))
    Fail("batch", "a script's interpreter read past its line or with blanks around it");
}

void SeedBatch(const std::string& dir) {
  Seed(dir, "job.bat",
       "@echo off\r\nREM a job\r\n:again\r\nif exist done.txt goto end\r\n"
       "tembra -cmf job.cmf > job.log\r\nif errorlevel 1 goto fail\r\n"
       "copy job.log all.log\r\ncopy a.txt+b.txt\r\necho ok >> job.log\r\ndel old.sl4\r\n"
       "cd work\r\nC:\r\ngoto end\r\n:fail\r\necho failed > err.txt\r\n:end\r\n");
  // With the literal's own escapes undone the line reads prog "a b" c\"d e\\" f > out.txt, so one
  // quote follows a single backslash and another follows two.
  Seed(dir, "args.bat", "prog \"a b\" c\\\"d e\\\\\" f > out.txt\n");
  Seed(dir, "cd.bat", "cd /d sub\r\necho one\r\ncd \"no such\"\r\necho two\r\ncd\r\n");
  // The literals are split because c and d are hex digits: written together, \xA0cd would be taken
  // as one long escape. No split is needed before "sub", as s is not a hex digit.
  Seed(dir, "nbsp.bat", "\xC2\xA0" "cd sub\necho here\n\xE2\x80\x8B" "cd ..\ncd\xC2\xA0sub\n");
}

// --- ini files ------------------------------------------------------------------------

void FuzzIni(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchPath("settings.ini");
  WriteFile(path, data, size);
  IniFile ini(path);
  // Each value is read as all four types whatever it holds, so the number and truth readers also
  // meet text that was never meant for them.
  for (const std::string& sec : ini.ReadSections()) {
    for (const std::string& key : ini.ReadSection(sec)) {
      ini.ReadString(sec, key, "");
      ini.ReadInt64(sec, key, 0);
      ini.ReadBool(sec, key, false);
      ini.ReadFloat(sec, key, 0.0);
    }
  }
  // What was read is written back unchanged, and reads back the same.
  const std::string once = ini.ToText();
  // The comparison is between the first and the second writing, not with the input, whose layout
  // the first load may already have changed.
  IniFile again;
  again.LoadFromText(once);
  if (again.ToText() != once) Fail("ini", "text changes on a second load");
  if (again.ReadSections() != ini.ReadSections()) Fail("ini", "sections change on a second load");
  // Only a write that was accepted has to be found again. The empty default makes a lost key show
  // up as a difference.
  if (ini.WriteString("fuzz", "key", "value")) {
    IniFile back;
    back.LoadFromText(ini.ToText());
    if (back.ReadString("fuzz", "key", "") != "value") Fail("ini", "written value not read back");
  }
}

void SeedIni(const std::string& dir) {
  const std::string path = dir + "/written.ini";
  IniFile ini(path);
  ini.WriteString("Files", "Last", "/home/user/model.har");
  ini.WriteInteger("Window", "Left", -12);
  ini.WriteBool("Options", "UseSparse", true);
  ini.WriteFloat("Options", "Factor", 2.5);
  std::string err;
  if (!ini.UpdateFile(err)) Fail("seeds", err);
  // Has a byte-order mark, a line without '=', an empty section, and Main and main, which differ
  // in case only and both hold Name.
  Seed(dir, "hand.ini",
       "\xEF\xBB\xBF; comment\r\n[Main]\r\nName = value ; not a comment\r\nHex=0x1F\r\n"
       "Neg=$ff\r\nodd line\r\n[main]\r\nName=again\r\n[Empty]\r\n");
}

// --- text data files --------------------------------------------------------------------

void FuzzKalText(const std::uint8_t* data, std::size_t size) {
  // Any result will do here, a refusal included; what an accepted file must keep is checked by the
  // round trip below.
  const std::string path = ScratchPath("data.txt");
  WriteFile(path, data, size);
  PHarData h;
  std::int32_t lineNo = 0;
  std::string err;
  ReadKalTextFile(path, h, lineNo, nullptr, false, err);
}

namespace {

// Headers as a text data file keeps them: names, types, sizes and values.
std::string TextDiffer(const THarData& a, const THarData& b) {
  // Returns what differs first, or an empty string when nothing does. Arrays are numbered from 1,
  // so slot 0 is not looked at.
  if (a.NHeaders != b.NHeaders) return "array count";
  for (std::int32_t i = 1; i <= a.NHeaders; ++i) {
    const THeadRec* x = a.Headers[static_cast<std::size_t>(i)].get();
    const THeadRec* y = b.Headers[static_cast<std::size_t>(i)].get();
    // Two missing arrays count as equal. The continue also keeps the lines below from using a null
    // pointer.
    if (!x || !y) {
      if (x != y) return "nil array";
      continue;
    }
    const std::string where = " of array " + std::to_string(i) + " " + x->Name;
    if (x->Name != y->Name) return "name" + where;
    if (x->Type != y->Type) return "type" + where;
    if (x->Type == "1C") {
      if (x->NStrings != y->NStrings || !(x->StringRec == y->StringRec)) return "texts" + where;
    } else if (x->Type == "2I") {
      // The file gives a one-row array only its column count, so it reads back
      // as one column: same values, turned.
      const bool turned = x->NRows == 1 && y->NCols == 1 && x->NCols == y->NRows;
      // A 1 by 3 array holding 7 8 9 comes back as 3 by 1, so [1][2] is held against [2][1], both
      // 8. When only the shape was turned, the plain comparison below would report a difference.
      if (turned) {
        for (std::int32_t c = 1; c <= x->NCols; ++c)
          if (x->IntData[1][static_cast<std::size_t>(c)] != y->IntData[static_cast<std::size_t>(c)][1])
            return "integers" + where;
      } else if (x->NRows != y->NRows || x->NCols != y->NCols || !(x->IntData == y->IntData)) {
        return "integers" + where;
      }
    } else {
      // Types other than 1C and 2I are compared as real arrays. Sizes go first, because flat lists
      // of equal length could come from arrays of different shape.
      if (x->NDim != y->NDim || x->Dims != y->Dims) return "sizes" + where;
      auto fx = x->HeadMat.Flat(), fy = y->HeadMat.Flat();
      if (fx.size() != fy.size()) return "value count" + where;
      // A NaN is unequal even to itself, so fx[k] != fx[k] is true for NaN alone and two of them
      // at one place count as equal.
      for (std::size_t k = 0; k < fx.size(); ++k)
        if (fx[k] != fy[k] && !(fx[k] != fx[k] && fy[k] != fy[k])) return "values" + where;
    }
  }
  return {};
}

}  // namespace

// The input may be refused, and that ends the run. Once it is accepted, the writer must manage it
// and the reader must take what was written, with the same arrays in it.
void FuzzKalTextRoundtrip(const std::uint8_t* data, std::size_t size) {
  const std::string in = ScratchPath("round.txt"), out = ScratchPath("round2.txt");
  WriteFile(in, data, size);
  PHarData h;
  std::int32_t lineNo = 0;
  std::string err;
  if (!ReadKalTextFile(in, h, lineNo, nullptr, false, err)) return;
  if (!SaveHARasKalTextFile(out, h.get(), err)) Fail("kaltext_roundtrip", "accepted file not written: " + err);
  PHarData back;
  if (!ReadKalTextFile(out, back, lineNo, nullptr, false, err))
    Fail("kaltext_roundtrip", "written file not read: " + err);
  // The arrays are compared instead of the two texts, since the writer need not lay out numbers
  // and blanks as the input did.
  if (std::string d = TextDiffer(*h, *back); !d.empty()) Fail("kaltext_roundtrip", "read back differs: " + d);
}

void SeedKalText(const std::string& dir) {
  const std::string har = ScratchPath("seed.har");
  // The header-array seeds go to the scratch folder first, as they are only the source of the text
  // files that reach the corpus.
  WriteHarSeeds(ScratchPath(""));
  for (const auto& e : std::filesystem::directory_iterator(ScratchPath(""))) {
    // Takes the .har files with "_nf" in their name and leaves all others in place.
    if (e.path().extension() != ".har" || e.path().filename().string().find("_nf") == std::string::npos)
      continue;
    PHarData h;
    bool skipped = false;
    std::string err;
    if (!ReadHarFile(e.path().string(), h, false, false, skipped, err)) Fail("seeds", err);
    const std::string stem = e.path().stem().string();
    if (!SaveHARasKalTextFile(dir + "/" + stem + ".txt", h.get(), err)) Fail("seeds", err);
    // Removed once converted, so a later walk through the scratch folder does not meet it again.
    std::filesystem::remove(e.path());
  }
  // A file written by hand with texts, integers and reals, the numbers in several notations such
  // as -2e3 and .25.
  Seed(dir, "hand.txt",
       "! comment\n3 strings length 8 header \"NAME\" longname \"names\";\nfood\nmfg\nsvcs\n"
       "2 3 integer header \"INTS\";\n1 2 3\n4 5 6\n"
       "2 2 real row_order header \"REAL\" longname \"reals\" coefficient ABC(COM,REG);\n"
       "1.5 -2e3\n0 .25\n");
}

}  // namespace kx::fuzz
