// Writers of the descriptive headers of a new solution file in either layout:
// sets and their elements, variables, pointer-and-list pairs, variable arguments,
// set types and subsets, with the optional leaving-out of post-simulation sets.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Text arrays are written cut or blank-padded to the format's lengths (set names
// and elements 12, labels 80, letters 1, variable names 15). Declared sizes are
// the sizes of the arrays passed; post-simulation marks are one letter a text.

void WRSTS(int unit, std::string_view writeType, int numst, const std::vector<std::string>& names,
           std::span<const std::int32_t> sizes, const std::vector<std::string>& labels,
           bool knowPostsim, bool ignorePostsim, const std::vector<std::string>& stPostsim,
           std::string& st);
void WRSTEL(int unit, std::string_view writeType, int numst, std::span<const std::int32_t> sizes,
            const std::vector<std::string>& stelst, const std::vector<std::string>& stel,
            bool knowPostsim, bool ignorePostsim, const std::vector<std::string>& stPostsim,
            bool writeElad, std::span<const std::int32_t> elad, std::string& st);

void WRVARS(int unit, std::string_view writeType, char whichVar, int nvar,
            const std::vector<std::string>& names, std::span<const std::int32_t> ncp,
            std::string& st);
void WRPTR(int unit, std::string_view header, std::string_view writeType,
           std::string_view description, int n, std::span<const std::int32_t> ptrs, int nlist,
           std::span<const std::int32_t> list, std::string& st);
void WRVCAL(int unit, std::string_view writeType, char whichVar, int nvar,
            std::span<const std::int32_t> vcnind, std::span<const std::int32_t> vcstn,
            const std::vector<std::string>& vclb, std::string& st);

void TGORDS(int numst, const std::vector<std::string>& stPostsim,
            std::vector<std::int32_t>& newNumbers, std::string& st);
// A subset whose small or big set is left out is left out with it.
void WRSSMP(int unit, std::string_view writeType, int numss, std::span<const std::int32_t> ssltsn,
            std::span<const std::int32_t> ssbgsn, std::span<const std::int32_t> ssios,
            std::span<const std::int32_t> ssmpst, int numst, const std::vector<std::string>& sttp,
            std::span<const std::int32_t> sizes, int nssmp, std::span<const std::int32_t> ssmp,
            bool knowPostsim, bool ignorePostsim, const std::vector<std::string>& stPostsim,
            const std::vector<std::string>& ssPostsim, std::string& st);

}  // namespace kx
