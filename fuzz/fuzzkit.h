// Shared ground of the fuzz targets: the table of targets, a scratch folder for
// the files the readers take by name, and the seed writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::fuzz {

// One run over the input bytes; a broken promise aborts (Fail).
using Body = void (*)(const std::uint8_t* data, std::size_t size);
// Writes a small seed corpus into dir (which exists) with the suite's own writers.
using SeedMaker = void (*)(const std::string& dir);

struct Target {
  const char* name;
  Body body;
  SeedMaker seeds;
};

const std::vector<Target>& Targets();
const Target* FindTarget(std::string_view name);

// A path in this process's own scratch folder (made on first use, below
// $TMPDIR, /dev/shm when it exists). The folder is also TEMP for the console
// library's temporary copies.
std::string ScratchPath(std::string_view name);
void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);
void WriteFile(const std::string& path, std::string_view text);
std::string ReadFile(const std::string& path);
// Seed file dir/name.
void Seed(const std::string& dir, std::string_view name, std::string_view bytes);
void CopySeed(const std::string& dir, std::string_view name, const std::string& from);

[[noreturn]] void Fail(const char* target, const std::string& what);

// The console library's run state as its programs start: no terminal input,
// output discarded, every unit closed.
void ConsoleReset();
void ConsoleEnd();

}  // namespace kx::fuzz
