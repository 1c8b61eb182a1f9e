// Error trace, internal-error banner, consistency tests and the standard error
// reporters of the console library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

void PERET(std::string_view name);
void PERETM(std::string_view name, std::string_view message);
// Internal-error banner; sets the run's internal-error flag.
void ZKPGER();

// The usual steps after a call or a test: true when st holds an error, after
// starting the trace (ZkPassed: a callee's failure, PERET; ZkFailed: one's own
// test, PERETM with the status).
bool ZkPassed(std::string_view name, std::string& st);
bool ZkFailed(std::string_view name, std::string& st);
// Sets st to status and starts the trace; the internal-error banner first when asked.
void ZkStopWith(std::string_view name, std::string_view status, bool banner, std::string& st);
// ZKAITC's text of n alone, for messages.
std::string ZkIntText(int n);

void ZKEOFE(int unit, std::string& st);
void ZKRERR(int unit, int iostat, std::string& st);
void ZKWERR(int unit, int iostat, std::string& st);
// ZKWERR for a file written outside the run time's units: names the file
// (what it is, where given) and, on a full disk, the room the write needs
// (more than need when atLeast) and the room free.
void ZkFileWriteError(int unit, int iostat, const std::string& file, std::string_view what, std::uint64_t need,
                      bool atLeast, std::string& st);
void ZKAERR(int iostat, std::string& st);
void ZKDERR(int iostat, std::string& st);
// False when bytes more could not be had by this run: beyond its address-space
// limit or beyond the memory and swap the system has free.
bool ZkMemoryFits(double bytes);
void INCPAR(int needed, int current, std::string_view name, std::string& st);

// Consistency tests with test codes such as "E 1 110".
void TSTEQI(int i1, int i2, std::string_view errval, std::string& st);
void TSTLEI(int i1, int i2, std::string_view errval, std::string& st);
void TSTEQC(std::string_view c1, std::string_view c2, std::string_view errval, std::string& st);
void DCDEV(std::string_view errval, std::string& st);

// The run time's text for the last I/O failure, when there is one.
void ZKTIOS(int iostat);
// After a failed write to the unit's file: " Because <why>." where the disk
// is full, with the room the file needs and the room free.
void ZkWriteBecause(int unit, int iostat);
void ZKIWER(int iostat, std::string& st);
// Floating-point exception flags: overflow, division by zero, invalid operation.
void ZKAPRB(bool clear, bool& problem, std::string& text, std::string& st);

}  // namespace kx
