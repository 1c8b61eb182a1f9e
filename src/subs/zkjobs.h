// Work arrays of the console library and the operating-system services it uses:
// version, memory, environment, sleeping, starting and waiting for programs,
// the current folder, the program's own path and the processor count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Work arrays (absent until allocated); indexing in callers starts at 1 (element i is [i - 1]).
std::optional<std::vector<int>>& ZKIWK();
std::optional<std::vector<std::string>>& ZKCWK();
std::optional<std::vector<float>>& ZKRWK();
void ZKAIW(int n, std::string& st);
void ZKDIW(std::string& st);
void ZKACW(int n, std::string& st);
void ZKDCW(std::string& st);
void ZKARW(int n, std::string& st);
void ZKDRW(std::string& st);
struct ZkCm {
  std::optional<std::vector<int>> a1, a2;
  std::optional<std::vector<char>> c;
  int n1 = 0, n2 = 0;
};
ZkCm& ZKCM();
void ZKALCM(std::string_view action, int n1, int n2, std::string& st);

// Operating system: platform 3 stands for Linux; major, minor and build are the
// numbers of the kernel release.
void ZKOSVERSION(int& platform, int& major, int& minor, int& build, bool& ok);
std::string ZkKernelRelease();
struct ZkMemStatus {
  std::uint64_t totalPhys = 0, availPhys = 0, totalVirtual = 0, availVirtual = 0;
};
void MEM_STAT(ZkMemStatus& m);
void ZKGETPHYSICALRAM(std::uint64_t& ram);
void ZKGETENVWIN32(std::string_view name, std::string& value, int& length, bool& ok);
void ZKGETENV(std::string_view name, std::string& value, int& length, std::size_t room,
              std::string& st);
std::string ZKWOPSYS();
void ZKSLEEP(int ms);
void ZKGETCURRENTDIRECTORY(std::string& dir, bool& ok);
void ZKGETPROGRAMPATHNAME(std::string& path, bool& ok, bool& ok2);
int GETNUMLOGICALPROC();

// A started program.
struct ZkJob {
  std::uint32_t handle = 0;
  int pid = 0;
};
// 0 when started, -1 when not.
int ZKLAUNCHJOB(std::string_view cmdline, std::string_view workdir, int show, ZkJob& job);
// Waits up to ms for the job: 1 ended, 0 still running; 255 with an error status
// when the job is unknown.
int ZKISJOBDONE(ZkJob& job, int ms, bool& flag, std::string& st);
// Starts a program and waits for its end (sleeping between polls); 0 when it ended.
int WINEXECWAIT(std::string_view cmdline, std::string_view workdir, int show);

}  // namespace kx
