/*
 * Checks how a program file is classed by compiler and flavour from signature texts in its bytes,
 * and how a Delphi program is recognised by a named resource. The text cases write plain contents
 * to a temporary file and scan it. The resource cases build a tiny PE image in memory, then vary
 * its resource name, cut it short or damage its fields before writing it out. Both routes meet in
 * the scan, which lists the resource among the signatures it found.
 */
#include "hardata/exesig.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "hardata/isdelphi.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::TempFolder;
using testutil::WriteAll;

// Stores the low byte first whatever the host's byte order, as PE fields require: 0x10b becomes 0B
// 01. Both bytes must lie inside the string, which is not extended.
void Put16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// A minimal PE32 program whose one section holds a resource tree with a
// raw-data resource of the given name.
std::string TinyPe(const std::string& resourceName, const std::string& extra = "") {
  // The first 0x200 bytes hold the headers and the other 0x200 the single section.
  std::string b(0x400, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, 0x40);
  Put32(b, 0x40, 0x00004550);           // "PE\0\0"
  Put16(b, 0x46, 1);                    // one section
  Put16(b, 0x54, 224);                  // optional header size
  // The PE signature at 0x40 takes 4 bytes and the file header 20, so the optional header starts
  // at 0x58.
  const std::size_t opt = 0x58;
  Put16(b, opt, 0x10b);
  Put32(b, opt + 92, 16);               // data directories
  // Directory entries take 8 bytes each, and resources are the third, hence 16 bytes past the
  // start of the table.
  Put32(b, opt + 96 + 16, 0x1000);      // resources: RVA
  Put32(b, opt + 96 + 20, 0x100);       // and size
  const std::size_t sec = opt + 224;
  Put32(b, sec + 8, 0x200);             // virtual size
  Put32(b, sec + 12, 0x1000);           // virtual address
  Put32(b, sec + 16, 0x200);            // raw size
  Put32(b, sec + 20, 0x200);            // raw pointer
  // The section maps address 0x1000 to file offset 0x200, so the resource tree starts here;
  // offsets inside the tree count from this point.
  const std::size_t r = 0x200;
  Put16(b, r + 14, 1);                  // one id entry: raw data
  Put32(b, r + 16, 10);
  // The high bit says that the entry leads to another table. That table is at 0x18, right after
  // the 16-byte header and the single 8-byte entry of the first.
  Put32(b, r + 20, 0x80000000u | 0x18);
  Put16(b, r + 0x18 + 12, 1);           // one named entry
  // In the name field the high bit marks an offset to a string, stored at 0x40 as a 16-bit length
  // followed by 16-bit characters.
  Put32(b, r + 0x18 + 16, 0x80000000u | 0x40);
  Put32(b, r + 0x18 + 20, 0x60);
  Put16(b, r + 0x40, static_cast<std::uint32_t>(resourceName.size()));
  for (std::size_t i = 0; i < resourceName.size(); ++i) Put16(b, r + 0x42 + 2 * i, static_cast<unsigned char>(resourceName[i]));
  return b + extra;
}

TEST(ExeSignatures, CompilerAndFlavourFromTheSignaturesFound) {
  TempFolder dir("exesig");
  // Matching ignores case, and signatures are reported in a fixed order, not by position: KALDREX
  // comes first even where it follows Intel Fortran. The explicit length of 20 keeps the zero byte
  // inside the text, which matches as a blank. With 2045 leading characters "LF9" ends one
  // 2048-byte block and "5V" opens the next, so nothing is found.
  struct Case {
    std::string content, compiler, flavour, signatures;
  } cases[] = {
      {"junk lahey computer systems inc. junk", "Lahey LF90", "Old Lahey", "\"LAHEY COMPUTER SYSTEMS INC.\" "},
      {"Intel Fortran rt; KALDREX", "Intel Fortran(Kaldrex)", "New Fujitsu", "\"KALDREX\" \"INTEL FORTRAN\" "},
      {"LF95V ... deadlock error", "Lahey LF95", "New Fujitsu", "\"LF95V\" \"DEADLOCK ERROR\" "},
      {"LF95V DEADLOCK ERROR LAHEY COMPUTER SYSTEMS INC.", "Lahey LF90", "Old Lahey",
       "\"LAHEY COMPUTER SYSTEMS INC.\" \"LF95V\" \"DEADLOCK ERROR\" "},
      {std::string("PHAR\0LAP and 386|vmm", 20), "Lahey F77", "Old Lahey", "\"PHAR LAP\" \"386|VMM\" "},
      {"a 32-bit power tool", "Lahey F77", "Old Lahey", "\"32-BIT POWER\" "},
      {"nothing here", "Unknown", "", ""},
      // Blocks do not overlap: a signature across their boundary is not seen.
      {std::string(2045, 'x') + "LF95V", "Unknown", "", ""},
      {std::string(2048, 'x') + "LF95V", "Lahey LF95", "New Fujitsu", "\"LF95V\" "},
      {"Borland\\Delphi", "Delphi", "", "\"BORLAND\\DELPHI\" "},
  };
  for (const Case& c : cases) {
    const std::string f = WriteAll(dir.File("prog"), c.content);
    std::string flavour, sigs, compiler, err;
    ASSERT_TRUE(ScanExeSignatures(f, flavour, sigs, compiler, err)) << err;
    EXPECT_EQ(compiler, c.compiler) << c.content.substr(0, 40);
    EXPECT_EQ(flavour, c.flavour) << c.content.substr(0, 40);
    EXPECT_EQ(sigs, c.signatures) << c.content.substr(0, 40);
  }
}

TEST(ExeSignatures, UnreadableFileGivesUnknownAndAnErrorText) {
  // The flavour starts as "x" to show that a failed call clears it.
  std::string flavour = "x", compiler, err;
  EXPECT_FALSE(GetExeFlavour("/no/such/program", flavour, compiler, err));
  EXPECT_EQ(compiler, "Unknown");
  EXPECT_EQ(flavour, "");
  EXPECT_EQ(err, "Cannot open /no/such/program [ScanExeSignatures]");
}

TEST(ExeSignatures, LicenceResourceMarksADelphiProgram) {
  TempFolder dir("delphi");
  // The texts appended after the image give the scan several signatures at once; Delphi wins over
  // LF95V.
  const std::string with = WriteAll(dir.File("with.exe"), TinyPe("DVCLAL", "BORLAND\\DELPHI LF95V DEADLOCK ERROR"));
  EXPECT_TRUE(IsDelphiExe(with));
  std::string flavour, sigs, compiler, err;
  ASSERT_TRUE(ScanExeSignatures(with, flavour, sigs, compiler, err));
  EXPECT_EQ(compiler, "Delphi");
  EXPECT_EQ(sigs, "\"BORLAND\\DELPHI\" \"DVCLAL resource\" \"LF95V\" \"DEADLOCK ERROR\" ");

  EXPECT_TRUE(IsDelphiExe(WriteAll(dir.File("lower.exe"), TinyPe("dvclal"))));
  EXPECT_FALSE(IsDelphiExe(WriteAll(dir.File("other.exe"), TinyPe("DVCLAX"))));
  // The name's characters start at 0x242, so a cut at 0x248 leaves three of the six.
  EXPECT_FALSE(IsDelphiExe(WriteAll(dir.File("short.exe"), TinyPe("DVCLAL").substr(0, 0x248))));
  EXPECT_FALSE(IsDelphiExe(WriteAll(dir.File("text.exe"), "MZ but nothing else")));
  EXPECT_FALSE(IsDelphiExe(dir.File("missing.exe")));
  // Offsets that point outside the file are refused, not followed.
  std::string bad = TinyPe("DVCLAL");
  Put32(bad, 0x3C, 0x7FFFFFF0u);
  EXPECT_FALSE(IsDelphiExe(WriteAll(dir.File("bad.exe"), bad)));
  bad = TinyPe("DVCLAL");
  Put16(bad, 0x200 + 14, 0xFFFF);  // more entries than a table holds
  EXPECT_FALSE(IsDelphiExe(WriteAll(dir.File("many.exe"), bad)));
}

}  // namespace

}  // namespace KX_TEST_FILE
