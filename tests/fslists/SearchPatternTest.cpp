/*
 * Checks a search that goes down folder by folder against a slow matcher that sees whole paths.
 * treeOf turns a flat list of relative paths into nested folders, walk descends them handing a
 * FolderState from each folder to its subfolders, and referenceResults works out the expected set
 * from the same flat list. Both sides write a found folder with a final "/" and a file without
 * one, so the sets compare directly. The reference leaves the matching of a single name to
 * WildcardPattern and spells out only the path rules. The other tests compare with results written
 * by hand, or probe the states themselves: their sharing, their number and their use from several
 * threads.
 */
#include "fslists/SearchPattern.h"
#include "EscapedBytes.h"
#include "fslists/WildcardPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using fslists::SearchPattern;
using Results = std::set<std::string>;

// Relative paths of one small tree: files, and folders as paths ending in "/" where they hold
// nothing. One folder and one file name are not UTF-8.
const std::vector<std::string> treePaths = {
    "README.md",
    "readme",
    "main.c",
    "src/main.c",
    "src/util.h",
    "src/docs",
    "src/gen/out.c",
    "src/build/x.c",
    "build/out.o",
    "build/gen/y.c",
    "Build/log.txt",
    ".git/config",
    ".git/objects/ab.c",
    "node_modules/pkg/index.js",
    "node_modules/pkg/node_modules/dep/a.c",
    "docs/a.md",
    "docs/guide/b.md",
    "docs/guide/deep/c.md",
    "docs/img/d.png",
    "lib/docs/e.md",
    "tests/t.py",
    "tests/src/u.py",
    "caf\xe9/\xff.c",
    "empty/",
};

using testing_support::escapedBytes;

// Escapes each path because the tree holds names that are not UTF-8. An empty set gives an empty
// string.
std::string describe(const Results& results)
{
    std::string out;
    for (const std::string& path : results) {
        out += "  " + escapedBytes(path) + "\n";
    }
    return out;
}

// Keeps empty pieces, which callers rely on: "a//b" gives "a", "", "b", and "empty/" gives
// "empty", "". The result holds at least one piece, even for empty text, so back() may be called
// on it unchecked.
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // On the last piece end is npos, so the length is huge and substr cuts it to what is left.
        pieces.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

std::string trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // Some character is not a blank here, so find_last_not_of cannot fail. For " src " first is 1
    // and last is 3, which gives a length of 3.
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The tree as folders, each with its subfolders and files by name.
struct Folder {
    std::map<std::string, Folder> folders;
    std::vector<std::string> files;
};

// The last piece of a path is a file name and those before it are folders, made on first use by
// the map's operator[]. "empty/" ends in an empty piece, so it makes the folder and adds no file.
Folder treeOf(const std::vector<std::string>& paths)
{
    Folder root;
    for (const std::string& path : paths) {
        std::vector<std::string> names = split(path, '/');
        Folder* folder = &root;
        for (std::size_t index = 0; index + 1 < names.size(); ++index) {
            // The pointer stays good as the tree grows, because a std::map does not move its
            // elements on insertion.
            folder = &folder->folders[names[index]];
        }
        if (!names.back().empty()) {
            folder->files.push_back(names.back());
        }
    }
    return root;
}

// Walks a tree as a search does, carrying states down: a found folder is its path and a "/".
void walk(const SearchPattern& pattern, const Folder& folder, SearchPattern::FolderState state,
          const std::string& prefix, Results& results)
{
    for (const auto& [name, subfolder] : folder.folders) {
        // Asked before the skip is looked at, so that findsFolder itself is held to answering
        // false for a skipped folder.
        const bool found = pattern.findsFolder(state, name);
        if (pattern.skipsFolder(state, name)) {
            // A skip wins over a part that finds the folder.
            EXPECT_FALSE(found) << escapedBytes(prefix + name);
            // Leaves out the whole subtree, not just the folder: nothing below a skipped folder
            // can be found.
            continue;
        }
        if (found) {
            results.insert(prefix + name + "/");
        }
        walk(pattern, subfolder, pattern.subfolderState(state, name), prefix + name + "/", results);
    }
    // One filter serves all files directly in this folder. It is dereferenced unchecked, so a
    // state in which no file can be found must still give a pattern, one that matches nothing.
    const std::shared_ptr<const fslists::WildcardPattern> files = pattern.fileNames(state);
    for (const std::string& name : folder.files) {
        if (files->matches(name)) {
            results.insert(prefix + name);
        }
    }
}

Results searched(const SearchPattern& pattern, const Folder& tree)
{
    Results results;
    walk(pattern, tree, SearchPattern::startFolder, "", results);
    return results;
}

// The reference: each path matched whole against each part, by plain recursion over its names.
struct ReferencePart {
    // Set by a final "/": the part finds or skips folders, otherwise files.
    bool folder = false;
    bool skip = false;
    // Set by a leading "/": the first name must then match at the top of the tree rather than at
    // any depth.
    bool anchored = false;
    // Set when a name between slashes is empty, as in "a//b" or "/". Such a part matches nothing,
    // yet still counts as a part in referenceResults.
    bool wrong = false;
    std::vector<std::string> names;
};

// Two or more stars and nothing else stand for a run of folders. A single "*" is left to
// WildcardPattern and takes exactly one name.
bool isStars(const std::string& name)
{
    return name.size() >= 2 && name.find_first_not_of('*') == std::string::npos;
}

// Peels off the marks in a fixed order: final "/", then "!", then leading "/". "!/build/" becomes
// "!/build", then "/build" with skip set, then "build" with anchored set. "/" loses its only
// character to the first step, and splitting the empty rest gives one empty name, so the part is
// wrong.
std::vector<ReferencePart> referenceParts(std::string_view pattern)
{
    std::vector<ReferencePart> parts;
    for (const std::string& piece : split(pattern, ';')) {
        std::string text = trimmed(piece);
        if (text.empty()) {
            continue;
        }
        ReferencePart part;
        if (text.find('/') == std::string::npos) {
            part.names = {text};
            parts.push_back(part);
            continue;
        }
        if (text.back() == '/') {
            part.folder = true;
            text.pop_back();
            if (text.starts_with('!')) {
                part.skip = true;
                text = trimmed(text.substr(1));
            }
        }
        if (text.starts_with('/')) {
            part.anchored = true;
            text.erase(0, 1);
        }
        for (const std::string& name : split(text, '/')) {
            part.names.push_back(trimmed(name));
            part.wrong = part.wrong || part.names.back().empty();
        }
        parts.push_back(part);
    }
    return parts;
}

bool matchesFrom(const std::vector<std::string>& names, std::size_t name,
                 const std::vector<std::string>& path, std::size_t at)
{
    if (name == names.size()) {
        return at == path.size();
    }
    if (isStars(names[name])) {
        if (name + 1 == names.size()) {
            // A last "**" takes what is inside, at least one name.
            return at < path.size();
        }
        return matchesFrom(names, name + 1, path, at) ||
               (at < path.size() && matchesFrom(names, name, path, at + 1));
    }
    return at < path.size() && fslists::WildcardPattern(names[name]).matches(path[at]) &&
           matchesFrom(names, name + 1, path, at + 1);
}

bool partMatches(const ReferencePart& part, const std::vector<std::string>& path)
{
    // Needed before any name is tried: an empty WildcardPattern matches every name, so "a//b"
    // would otherwise take "a/x/b".
    if (part.wrong) {
        return false;
    }
    for (std::size_t at = 0; at < path.size(); ++at) {
        if (matchesFrom(part.names, 0, path, at)) {
            return true;
        }
        if (part.anchored) {
            return false;
        }
    }
    return false;
}

Results referenceResults(std::string_view pattern, const std::vector<std::string>& paths = treePaths)
{
    const std::vector<ReferencePart> parts = referenceParts(pattern);
    // When all parts are valid skips, or there are no parts, every file outside the skipped
    // folders is found. A wrong part counts as one that finds something, even a wrong skip, so
    // "a//b" and "!/" find nothing rather than everything.
    const bool findsAnything = std::any_of(
        parts.begin(), parts.end(), [](const ReferencePart& part) { return !part.skip || part.wrong; });
    const auto matchesAny = [&](const std::vector<std::string>& path, bool folder, bool skip) {
        return std::any_of(parts.begin(), parts.end(), [&](const ReferencePart& part) {
            return part.folder == folder && part.skip == skip && partMatches(part, path);
        });
    };
    Results results;
    for (const std::string& entry : paths) {
        std::vector<std::string> path = split(entry, '/');
        if (path.back().empty()) {
            path.pop_back();
        }
        bool skipped = false;
        // Tries each folder on the way down, outermost first, and stops at the first one skipped.
        // With "!build/", "src/build/x.c" passes "src", stops at "src/build", and the file is then
        // left out below. A folder shared by several entries is found repeatedly, which the set
        // absorbs.
        for (std::size_t depth = 1; depth <= path.size() && !skipped; ++depth) {
            const bool isFolder = depth < path.size() || entry.back() == '/';
            if (!isFolder) {
                break;
            }
            const std::vector<std::string> folder(path.begin(),
                                                  path.begin() + static_cast<std::ptrdiff_t>(depth));
            skipped = matchesAny(folder, true, true);
            if (!skipped && matchesAny(folder, true, false)) {
                std::string found;
                for (const std::string& name : folder) {
                    found += name + "/";
                }
                results.insert(found);
            }
        }
        if (!skipped && entry.back() != '/' && (!findsAnything || matchesAny(path, false, false))) {
            results.insert(entry);
        }
    }
    return results;
}

TEST(SearchPatternTest, PatternsFindWhatAWholePathMatchFinds)
{
    const Folder tree = treeOf(treePaths);
    const std::string_view patterns[] = {
        "",
        " ; ",
        "*.c",
        "*.C;*.MD",
        "readme",
        "read*.*",
        "!foo",
        "docs",
        "build/",
        "!build/",
        "*.c;!build/",
        "build/;!src/build/",
        "!node_modules/;!.git/",
        "*.c;!node_modules/;!.git/",
        "!node_modules/;node_modules/",
        "node_modules/**/*.c",
        "src/*.c",
        "src/**/*.c",
        "/src/*.c",
        "/*.c",
        "/*",
        "*/*.c",
        "*/*/*.c",
        "src/docs",
        "docs/",
        "docs/**",
        "docs/**/*.md",
        "/docs/**/",
        "docs/*/",
        "docs/**/**",
        "**/**/*.md",
        "**/gen/",
        "src/**/gen/",
        "g*/;!/build/",
        "!/build/",
        "!g*/;*.c",
        "tests/src/;src/",
        "**",
        "**/",
        "/**",
        "!**/",
        "!**/;*.md",
        "caf?/*.c",
        "caf\xe9/\xff.c",
        "CAF\xe9/*",
        " src / *.c ",
        "src/;*.h",
        "a//b",
        "/",
        "!/",
        "//",
        "*.c;a//b",
        "!/;*.md",
        "build//",
        "!src/*.c",
        // More first names than a state keeps its subfolders' states for.
        "src/*.c;docs/*.md;lib/*;tests/*;build/*;gen/*;guide/*;node_modules/*;caf?/;!/src/gen/",
    };
    for (const std::string_view text : patterns) {
        SCOPED_TRACE("pattern \"" + escapedBytes(text) + "\"");
        const SearchPattern pattern(text);
        const Results found = searched(pattern, tree);
        const Results expected = referenceResults(text);
        EXPECT_EQ(found, expected) << "found:\n" << describe(found) << "expected:\n" << describe(expected);
    }
}

// Positions past the first few words of a state, where a bit could be set in the wrong word.
TEST(SearchPatternTest, APatternOfHundredsOfPathPartsFindsWhatEachPartFinds)
{
    std::string text;
    std::vector<std::string> paths;
    constexpr int partCount = 150;
    // Views are enough here: the temporary strings passed in live until the end of the full
    // expression, after the pieces are copied.
    const auto joined = [](std::initializer_list<std::string_view> pieces) {
        std::string out;
        for (const std::string_view piece : pieces) {
            out += piece;
        }
        return out;
    };
    // Each part gets one path it finds and two it must not: one whose file number belongs to the
    // next part, and one with no folder for the "*" to take.
    for (int part = 0; part < partCount; ++part) {
        const std::string number = std::to_string(part);
        text += joined({"n", number, "/*/f", number, ".c;"});
        paths.push_back(joined({"n", number, "/x/f", number, ".c"}));
        paths.push_back(joined({"n", number, "/x/f", std::to_string(part + 1), ".c"}));
        paths.push_back(joined({"n", number, "/f", number, ".c"}));
    }
    text += "/n149/**/;!n7/";
    const Results found = searched(SearchPattern(text), treeOf(paths));
    const Results expected = referenceResults(text, paths);
    EXPECT_EQ(found, expected) << "found:\n" << describe(found) << "expected:\n" << describe(expected);
    // Each count is 0 or 1 in a set, so a sum of 3 means all three were found, and 0 below means
    // none was.
    EXPECT_EQ(found.count("n0/x/f0.c") + found.count("n149/x/f149.c") + found.count("n149/x/"), 3U);
    EXPECT_EQ(found.count("n0/x/f1.c") + found.count("n7/x/f7.c") + found.count("n3/f3.c"), 0U);
}

// The reference and the walk could share a misreading, so the main meanings are also spelled out.
TEST(SearchPatternTest, TheMainMeaningsFindTheseEntries)
{
    const Folder tree = treeOf(treePaths);
    const struct {
        std::string_view pattern;
        Results expected;
    } rows[] = {
        {"build/", {"build/", "Build/", "src/build/"}},
        {"src/*.c", {"src/main.c"}},
        {"/*.c", {"main.c"}},
        {"docs/**/*.md", {"docs/a.md", "docs/guide/b.md", "docs/guide/deep/c.md", "lib/docs/e.md"}},
        {"/docs/**/", {"docs/guide/", "docs/guide/deep/", "docs/img/"}},
        {"*.c;!build/;!node_modules/;!.git/", {"main.c", "src/main.c", "src/gen/out.c", "caf\xe9/\xff.c"}},
        {"src/;!/src/", {"tests/src/"}},
        {"*.py;!tests/", {}},
        {"read*.*", {"README.md", "readme"}},
        {"!foo", {}},
        {"a//b", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("pattern \"" + std::string(row.pattern) + "\"");
        const Results found = searched(SearchPattern(row.pattern), tree);
        EXPECT_EQ(found, row.expected) << "found:\n" << describe(found);
    }
    const Results everyFileOutsideBuild = searched(SearchPattern("!build/"), tree);
    EXPECT_EQ(everyFileOutsideBuild.count("build/out.o") + everyFileOutsideBuild.count("Build/log.txt"), 0U);
    EXPECT_EQ(everyFileOutsideBuild.count("docs/img/d.png"), 1U);
}

TEST(SearchPatternTest, ShortcutsSayWhatKindsOfPartsThePatternHolds)
{
    const struct {
        std::string_view pattern;
        bool hasPathParts;
        bool skipsFolders;
        bool findsFolders;
    } rows[] = {
        {"*.c", false, false, false},        {"build/", false, false, true},
        {"!build/;*.c", false, true, false}, {"**/x", false, false, false},
        {"src/*.c", true, false, false},     {"/x", true, false, false},
        {"!/build/", true, true, false},     {"src/**/gen/", true, false, true},
        {"a//b;/;!/", false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("pattern \"" + std::string(row.pattern) + "\"");
        const SearchPattern pattern(row.pattern);
        EXPECT_EQ(pattern.hasPathParts(), row.hasPathParts);
        EXPECT_EQ(pattern.skipsFolders(), row.skipsFolders);
        EXPECT_EQ(pattern.findsFolders(), row.findsFolders);
    }
}

TEST(SearchPatternTest, APlainWordIsOnePartWithNoWildcardAndNoSlash)
{
    // Empty parts do not count, so " report ;; " is still one word. Blanks inside a word stay, and
    // so does a "!" with no final "/".
    const struct {
        std::string_view pattern;
        std::optional<std::string> word;
    } rows[] = {
        {"report", "report"},
        {" report ;; ", "report"},
        {"!report", "!report"},
        {"caf\xe9", "caf\xe9"},
        {"*report*", std::nullopt},
        {"rep?rt", std::nullopt},
        {"report;notes", std::nullopt},
        {"report/", std::nullopt},
        {"src/report", std::nullopt},
        {"", std::nullopt},
        {"annual report", "annual report"},
        {" ; \t", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("pattern \"" + escapedBytes(row.pattern) + "\"");
        EXPECT_EQ(SearchPattern(row.pattern).plainWord(), row.word);
    }
}

TEST(SearchPatternTest, FoldersWithTheSamePartsInPlayShareOneFileFilter)
{
    const SearchPattern plain("*.c;!build/");
    EXPECT_EQ(plain.subfolderState(SearchPattern::startFolder, "src"), SearchPattern::startFolder);
    EXPECT_TRUE(plain.fileNames(SearchPattern::startFolder)->matches("x.c"));

    const SearchPattern withPath("*.h;/a/b/;src/*.c");
    const SearchPattern::FolderState inA = withPath.subfolderState(SearchPattern::startFolder, "a");
    const SearchPattern::FolderState inSrc = withPath.subfolderState(SearchPattern::startFolder, "src");
    EXPECT_NE(inA, SearchPattern::startFolder);
    // Compares the pointers, not the patterns: inside "a" only a folder part has advanced, so the
    // file filter must be the very same object. Inside "src" the "*.c" joins in, so the filter
    // differs.
    EXPECT_EQ(withPath.fileNames(inA), withPath.fileNames(SearchPattern::startFolder));
    EXPECT_NE(withPath.fileNames(inSrc), withPath.fileNames(SearchPattern::startFolder));
    EXPECT_EQ(withPath.subfolderState(inSrc, "src"), inSrc);
    EXPECT_TRUE(withPath.findsFolder(inA, "b"));
    EXPECT_FALSE(withPath.findsFolder(SearchPattern::startFolder, "b"));
}

TEST(SearchPatternTest, ThreadsAskingStatesOfOnePatternAtOnceAllSeeTheSameResults)
{
    const Folder tree = treeOf(treePaths);
    const std::string_view text = "src/**/gen/;docs/**/*.md;!/build/;/*/*.c;tests/*/";
    const Results expected = referenceResults(text);
    constexpr int rounds = 100;
    constexpr int threadCount = 4;
    for (int round = 0; round < rounds; ++round) {
        // A new pattern each round, so that the threads race to make its states.
        const SearchPattern pattern(text);
        std::vector<Results> found(threadCount);
        std::vector<std::thread> threads;
        threads.reserve(threadCount);
        for (int thread = 0; thread < threadCount; ++thread) {
            // The index is captured by value because the loop changes it. The vector already has
            // its full size, so each thread writes an element of its own without moving the
            // others.
            threads.emplace_back([&, thread] { found[thread] = searched(pattern, tree); });
        }
        // All threads are joined before the ASSERT, which returns from the test on failure: a
        // thread still joinable when destroyed would end the program.
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (const Results& results : found) {
            ASSERT_EQ(results, expected) << "round " << round << ", found:\n" << describe(results);
        }
    }
}

// States are carried down rather than paths matched, so a very deep folder costs what a shallow one
// does and the states a chain passes through stay few.
TEST(SearchPatternTest, AHundredThousandDeepChainPassesThroughFewStates)
{
    constexpr int depth = 100'000;
    for (const std::string_view text : {"**/x/**/y/", "/d*/**/x/**/y/;src/*.c"}) {
        SCOPED_TRACE("pattern \"" + std::string(text) + "\"");
        const SearchPattern pattern(text);
        std::set<SearchPattern::FolderState> states;
        SearchPattern::FolderState state = SearchPattern::startFolder;
        bool foundYBeforeX = false;
        for (int level = 0; level < depth; ++level) {
            if (level < depth / 2) {
                foundYBeforeX = foundYBeforeX || pattern.findsFolder(state, "y");
            }
            // One "x" sits halfway down, at level 50,000. The other folders take turns among seven
            // names, so a state made anew for each name or level would break the limit of 8 below.
            const std::string name = level == depth / 2 ? "x" : "d" + std::to_string(level % 7);
            state = pattern.subfolderState(state, name);
            states.insert(state);
        }
        EXPECT_FALSE(foundYBeforeX);
        EXPECT_TRUE(pattern.findsFolder(state, "y"));
        EXPECT_FALSE(pattern.findsFolder(state, "z"));
        EXPECT_LE(states.size(), 8U);
    }
}

} // namespace
