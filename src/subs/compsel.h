// Component selections of a solution file's variables: conversion between the
// pointer-and-list form and one-letter component flags, keep flags of a class and
// its choice, copies and containment of selections, the column search of "4b"
// result groups, subtotal descriptions and the percentage change of two levels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// A pointer-and-list selection: one count per variable, the list length and the
// component numbers of the variables that belong in part.
struct ZkSelection {
  std::vector<std::int32_t> ptr;
  std::int32_t nl = 0;
  std::vector<std::int32_t> list;
};

// Sum of the first n entries; a negative n fails "E 1 110". A sum beyond the
// integer range is refused ("E-Total too large").
void INTTOT(std::span<const std::int32_t> arr, int n, int& total, std::string& st);

// Selection to flags from position start (1-based) of flags, whose size is the
// declared size. Mode 0 first sets the nflag flags to no.
void SSLTC2(int mode, char yes, char no, std::span<const std::int32_t> counts,
            std::span<const std::int32_t> list, std::span<const std::int32_t> varncp, int nflag,
            int nvar, std::string& flags, int start, std::string& st);
void SSLTC(char yes, char no, std::span<const std::int32_t> counts,
           std::span<const std::int32_t> list, std::span<const std::int32_t> varncp, int nflag,
           int nvar, std::string& flags, int start, std::string& st);
// Flags to a selection: the counts must equal expect[offset + r - 1]; entries go
// to list[base + nlist - 1]; cap bounds base + nlist.
void SSCTL(char letter, const std::string& flags, int start, int nvar,
           std::span<const std::int32_t> varncp, int offset, std::span<const std::int32_t> expect,
           int cap, std::string_view capName, int base, std::span<std::int32_t> list, int& nlist,
           std::string& st);
// Keep flags of a class and its choice; keep.size() is MAXOUT, work.size() MAXW.
void SBSET(int nvar, std::span<const std::int32_t> varncp, std::span<const std::int32_t> classPtr,
           int classNl, std::span<const std::int32_t> classList,
           std::span<const std::int32_t> choicePtr, int choiceNl,
           std::span<const std::int32_t> choiceList, std::span<std::int32_t> keep, int& nkeep,
           int& nones, std::span<std::int32_t> work, std::string& st);
void VLSET(int n, int m, std::int32_t value, std::span<const std::int32_t> list, int& ptr,
           std::span<std::int32_t> array);
void EQPTR(int nvar, std::span<const std::int32_t> srcPtr, int srcNl,
           std::span<const std::int32_t> srcList, std::span<std::int32_t> dstPtr, int& dstNl,
           std::span<std::int32_t> dstList);
// inside: 1 when the second selection lies within the first.
void SUBPTR(int nvar, std::span<const std::int32_t> varncp, const ZkSelection& first,
            const ZkSelection& second, int& inside, std::string& st);
// Positions a "4b" result group at the column tag of (ivar, icomp).
void POSVC(int unit, int ivar, int icomp, std::string_view prefix, std::string& buffer,
           std::string& st);
// Descriptions (77 characters) of nsol subtotal solutions into desc from entry 1.
void GSBDES(int unit, std::string_view readType, int nsol, std::vector<std::string>& desc,
            std::string& st);
void ZKPCFLV(float oldv, float newv, float& pch);

}  // namespace kx
