// pattern_bench: times matching file names through a compiled search pattern, so that a pattern
// with path parts ("*/*.c", "src/*.c") can be set beside the plain name pattern ("*.c").
//
//   pattern_bench [--names N] [--repeat R]
//
// It makes N names (default 1,000,000) from a fixed seed, a quarter of them ending in ".c" or ".C", and a
// folder name for every 20 of them, then for each pattern prints one line:
// pattern=P matched=M match_ns=X walk_ns=Y match_ratio=A walk_ratio=B
// X: the median time per name of fileNames(state)->matches over all names, state being a folder
// where the pattern's parts are in play; Y: the same with the work a walk does per folder added
// (subfolderState, skipsFolder, findsFolder and fileNames once every 20 names, down a tree up to 12
// deep); A and B: those times over the first pattern's.

#include "fslists/SearchPattern.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fslists::SearchPattern;

constexpr std::size_t namesPerFolder = 20;
constexpr std::size_t deepest = 12;

// A small fixed-seed generator, so that every run times the same names.
struct Random {
    std::uint64_t state;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    template <typename T, std::size_t N> const T& pick(const std::array<T, N>& items)
    {
        return items[next() % N];
    }
};

std::vector<std::string> makeNames(std::size_t count, Random& random)
{
    constexpr std::array<std::string_view, 12> words{
        "main",   "util",    "Parser", "read_me",          "résumé", "x",
        "config", "test_io", "a-b c",  "LONGER_NAME_HERE", "café",   "index"};
    // ".c" five times in twenty-five, ".C" once: a quarter of the names match "*.c".
    constexpr std::array<std::string_view, 25> endings{
        ".c",   ".c",  ".c", ".c",   ".c",    ".h", ".h",      ".txt", ".md",  ".py", ".o",  ".js", ".json",
        ".cpp", ".cc", ".C", ".log", ".html", "",   ".tar.gz", ".xml", ".png", ".sh", ".rs", ".go"};
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        std::string name(random.pick(words));
        name += std::to_string(random.next() % 1000);
        name += random.pick(endings);
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> makeFolderNames(std::size_t count, Random& random)
{
    constexpr std::array<std::string_view, 10> folders{"src",     "lib",   "docs", "build", "tests",
                                                       "include", "cache", "gen",  "a",     "b"};
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        names.emplace_back(random.pick(folders));
    }
    return names;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Case {
    std::string_view pattern;
    // The folders from the start down to one where the pattern's parts are in play.
    std::vector<std::string_view> path;
};

struct Figures {
    std::size_t matched = 0;
    double matchNs = 0;
    double walkNs = 0;
};

Figures timeCase(const Case& timed, const std::vector<std::string>& names,
                 const std::vector<std::string>& folderNames, int repeat)
{
    using Clock = std::chrono::steady_clock;
    Figures figures;
    std::vector<double> matchRuns;
    std::vector<double> walkRuns;
    for (int run = 0; run < repeat; ++run) {
        const SearchPattern pattern(timed.pattern);
        SearchPattern::FolderState state = SearchPattern::startFolder;
        for (const std::string_view folder : timed.path) {
            state = pattern.subfolderState(state, folder);
        }
        const std::shared_ptr<const fslists::WildcardPattern> filter = pattern.fileNames(state);
        std::size_t matched = 0;
        auto start = Clock::now();
        for (const std::string& name : names) {
            matched += filter->matches(name) ? 1 : 0;
        }
        matchRuns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        figures.matched = matched;

        // A walk: each folder is entered from one a level up, asked about, and its files matched.
        std::array<SearchPattern::FolderState, deepest + 1> states{};
        std::size_t walked = 0;
        start = Clock::now();
        for (std::size_t folder = 0; folder < folderNames.size(); ++folder) {
            const std::size_t depth = folder % deepest;
            const std::string& folderName = folderNames[folder];
            if (pattern.skipsFolder(states[depth], folderName)) {
                continue;
            }
            walked += pattern.findsFolder(states[depth], folderName) ? 1 : 0;
            const SearchPattern::FolderState inside = pattern.subfolderState(states[depth], folderName);
            states[depth + 1] = inside;
            const std::shared_ptr<const fslists::WildcardPattern> files = pattern.fileNames(inside);
            const std::size_t first = folder * namesPerFolder;
            const std::size_t end = std::min(names.size(), first + namesPerFolder);
            for (std::size_t name = first; name < end; ++name) {
                walked += files->matches(names[name]) ? 1 : 0;
            }
        }
        walkRuns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        // Keeps the loop from being optimised away.
        if (walked == static_cast<std::size_t>(-1)) {
            std::puts("");
        }
    }
    figures.matchNs = median(matchRuns) / static_cast<double>(names.size());
    figures.walkNs = median(walkRuns) / static_cast<double>(names.size());
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t count = 1'000'000;
    int repeat = 9;
    for (int arg = 1; arg + 1 < argc; arg += 2) {
        const std::string_view option = argv[arg];
        if (option == "--names") {
            count = std::strtoull(argv[arg + 1], nullptr, 10);
        } else if (option == "--repeat") {
            repeat = std::max(1, std::atoi(argv[arg + 1]));
        } else {
            std::fprintf(stderr, "usage: pattern_bench [--names N] [--repeat R]\n");
            return 2;
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "pattern_bench: --names must be at least 1\n");
        return 2;
    }
    Random random{0x9E3779B97F4A7C15ULL};
    const std::vector<std::string> names = makeNames(count, random);
    const std::vector<std::string> folderNames =
        makeFolderNames((count + namesPerFolder - 1) / namesPerFolder, random);

    const std::vector<Case> cases = {
        {"*.c", {"src"}},
        {"*/*.c", {"src"}},
        {"src/*.c", {"src"}},
        {"/*/*.c", {"src"}},
        {"src/**/*.c", {"src", "gen", "a"}},
        {"*.c;!cache*/", {"src"}},
        {"*.c;src/**/gen/;!/build/", {"src"}},
    };
    double firstMatch = 0;
    double firstWalk = 0;
    for (const Case& timed : cases) {
        const Figures figures = timeCase(timed, names, folderNames, repeat);
        if (firstMatch == 0) {
            firstMatch = figures.matchNs;
            firstWalk = figures.walkNs;
        }
        std::printf("pattern=%.*s matched=%zu match_ns=%.2f walk_ns=%.2f match_ratio=%.3f walk_ratio=%.3f\n",
                    static_cast<int>(timed.pattern.size()), timed.pattern.data(), figures.matched,
                    figures.matchNs, figures.walkNs, figures.matchNs / firstMatch,
                    figures.walkNs / firstWalk);
    }
    return 0;
}
