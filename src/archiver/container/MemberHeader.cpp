/*
 * A single table joins the method enum, the five-character id in headers and the codec, and three
 * lookups scan it. MemberMethod::Unknown has no row, so a lookup for it runs through to the
 * fallback after the loop. The two name functions add a closing "/" that tells a directory from a
 * file.
 */
#include "container/MemberHeader.h"

#include <cstring>

namespace lzh {
namespace {

struct MethodRow {
    MemberMethod method;
    const char* id;
    // Empty for a method without data, so a caller tests it before it dereferences.
    std::optional<Method> codec;
};

const MethodRow kMethods[] = {
    {MemberMethod::Lh0, "-lh0-", Method::Lh0},  {MemberMethod::Lh1, "-lh1-", Method::Lh1},
    {MemberMethod::Lh2, "-lh2-", Method::Lh2},  {MemberMethod::Lh3, "-lh3-", Method::Lh3},
    {MemberMethod::Lh4, "-lh4-", Method::Lh4},  {MemberMethod::Lh5, "-lh5-", Method::Lh5},
    {MemberMethod::Lh6, "-lh6-", Method::Lh6},  {MemberMethod::Lh7, "-lh7-", Method::Lh7},
    {MemberMethod::Lhx, "-lhx-", Method::Lhx},  {MemberMethod::Lzs, "-lzs-", Method::Lzs},
    {MemberMethod::Lz4, "-lz4-", Method::Lz4},  {MemberMethod::Lz5, "-lz5-", Method::Lz5},
    {MemberMethod::Lhd, "-lhd-", std::nullopt},
};

}  // namespace

std::optional<MemberMethod> methodFromId(const char id[5])
{
    // Compares exactly five bytes, so the id needs no closing NUL.
    for (const MethodRow& row : kMethods)
        if (std::memcmp(row.id, id, 5) == 0)
            return row.method;
    return std::nullopt;
}

const char* methodId(MemberMethod method)
{
    for (const MethodRow& row : kMethods)
        if (row.method == method)
            return row.id;
    return "-\?\?\?-";
}

std::optional<Method> codecMethod(MemberMethod method)
{
    for (const MethodRow& row : kMethods)
        if (row.method == method)
            return row.codec;
    return std::nullopt;
}

std::string MemberHeader::storedPath() const
{
    // An empty path stays empty instead of turning into "/".
    return isDirectory() && !name.path.empty() ? name.path + '/' : name.path;
}

std::string MemberHeader::displayName() const
{
    return isDirectory() && !name.text.empty() ? name.text + '/' : name.text;
}

}  // namespace lzh
