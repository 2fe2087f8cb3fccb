// gen_tree: builds a realistic, reproducible folder tree of empty files, so that file-name searches
// can be timed on the same tree again and again.
//
//     gen_tree --files N [--seed S] [--shape SHAPE] DEST
//                                  (also --files=N, --seed=S, --shape=SHAPE; N at most 100000000)
//
// DEST must not exist yet or must be an empty folder; it receives exactly N empty files. SHAPE
// "mixed" (the default) spreads them over about N/25 folders at most 12 levels deep;
// "many-folders" puts 5 in each of about N/5 folders, 16 to a parent; "huge-folder" puts them all
// in DEST itself. The same N and S (default 1) always give the same
// names and structure. On success one line "files=N folders=M" goes to standard output, M being
// the folders made below DEST. Exit status: 0 on success, 1 on an I/O error, 2 on bad arguments
// or an unusable DEST.

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int exitIoError = 1;
constexpr int exitUsage = 2;
constexpr std::uint64_t maxFiles = 100'000'000;
constexpr unsigned maxDepth = 12;
constexpr std::size_t longNameBytes = 200;

// Own generator and range mapping, because the standard distributions differ between libraries
// and the tree must be the same everywhere.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed)
        : m_state(seed)
    {
    }

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15U);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
        return z ^ (z >> 31);
    }

    // Uniform in [0, n), n > 0; rejection keeps it free of modulo bias.
    std::uint64_t below(std::uint64_t n)
    {
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
        std::uint64_t x = next();
        while (x >= limit) {
            x = next();
        }
        return x % n;
    }

    bool chancePerMillion(std::uint64_t ppm) { return below(1'000'000) < ppm; }

    template <typename T, std::size_t Size> const T& pick(const std::array<T, Size>& items)
    {
        return items[below(Size)];
    }

private:
    std::uint64_t m_state;
};

struct Folder {
    std::uint32_t parent;
    std::uint32_t depth;
    std::uint32_t files;
    std::uint32_t children;
    std::string name;
};

struct Extension {
    std::string_view suffix;
    unsigned perMille;
    enum Kind { Code, Text, Image, Plain } kind;
};

// .c is a fifth of all files, so that "*.c" finds about 20% of the tree.
constexpr std::array<Extension, 16> extensions{{
    {".c", 200, Extension::Code},
    {".h", 120, Extension::Code},
    {".cpp", 80, Extension::Code},
    {".o", 80, Extension::Code},
    {".py", 60, Extension::Code},
    {".rs", 20, Extension::Code},
    {".go", 20, Extension::Code},
    {".txt", 80, Extension::Text},
    {".md", 40, Extension::Text},
    {".json", 50, Extension::Text},
    {".log", 40, Extension::Text},
    {".html", 40, Extension::Text},
    {".xml", 30, Extension::Text},
    {".jpg", 60, Extension::Image},
    {".png", 50, Extension::Image},
    {"", 30, Extension::Plain},
}};

// Words hold no digits, '_' or '-', so "word_number" and "word-number" never clash.
constexpr std::array<std::string_view, 30> codeWords{
    "main",  "util",   "parser", "lexer",  "buffer", "config", "network", "socket", "stream", "table",
    "tree",  "list",   "hash",   "string", "memory", "thread", "signal",  "file",   "path",   "cache",
    "queue", "window", "render", "input",  "output", "codec",  "crypto",  "timer",  "event",  "alloc",
};
constexpr std::array<std::string_view, 20> textWords{
    "readme",  "notes",   "report", "todo",    "changelog", "index",   "manual",
    "summary", "draft",   "letter", "invoice", "minutes",   "data",    "settings",
    "results", "session", "access", "error",   "build",     "release",
};
constexpr std::array<std::string_view, 10> imageWords{
    "IMG", "photo", "scan", "screenshot", "logo", "icon", "banner", "thumb", "avatar", "diagram",
};
constexpr std::array<std::string_view, 9> plainWords{
    "Makefile", "README", "LICENSE", "Dockerfile", "CHANGES", "AUTHORS", "INSTALL", "configure", "NOTICE",
};
constexpr std::array<std::string_view, 32> folderWords{
    "src",    "include", "lib",     "docs",   "test",     "build",   "assets",   "images",
    "config", "scripts", "data",    "tmp",    "cache",    "modules", "util",     "core",
    "vendor", "share",   "backup",  "photos", "projects", "notes",   "reports",  "archive",
    "music",  "videos",  "private", "public", "old",      "drafts",  "examples", "tools",
};
constexpr std::array<std::string_view, 12> utf8Words{
    "résumé", "Überblick", "файл",      "資料", "naïve",    "café",
    "Größe",  "données",   "документы", "写真", "ファイル", "Ελληνικά",
};
// Filler for the 200-byte names; ASCII so that any cut lands between whole characters.
constexpr std::string_view longFiller = "a_rather_long_and_very_descriptive_file_name_";

std::string_view pickWord(SplitMix64& random, Extension::Kind kind)
{
    switch (kind) {
    case Extension::Code:
        return random.pick(codeWords);
    case Extension::Text:
        return random.pick(textWords);
    case Extension::Image:
        return random.pick(imageWords);
    case Extension::Plain:
        break;
    }
    return random.pick(plainWords);
}

const Extension& pickExtension(SplitMix64& random)
{
    unsigned roll = static_cast<unsigned>(random.below(1000));
    for (const Extension& extension : extensions) {
        if (roll < extension.perMille) {
            return extension;
        }
        roll -= extension.perMille;
    }
    return extensions.back();
}

void appendNumber(std::string& out, std::uint64_t number)
{
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    out.append(digits.data(), result.ptr);
}

// About 2% of names are hidden and 2% use a non-ASCII word.
constexpr std::uint64_t hiddenPpm = 20'000;
constexpr std::uint64_t utf8Ppm = 20'000;
constexpr std::uint64_t longNamePpm = 5'000;

void makeFileName(SplitMix64& random, std::uint32_t index, std::string& name)
{
    const Extension& extension = pickExtension(random);
    std::string_view word = pickWord(random, extension.kind);
    if (random.chancePerMillion(utf8Ppm)) {
        word = random.pick(utf8Words);
    }
    name.clear();
    if (random.chancePerMillion(hiddenPpm)) {
        name += '.';
    }
    name += word;
    name += '_';
    appendNumber(name, index);
    if (random.chancePerMillion(longNamePpm)) {
        name += '_';
        while (name.size() + extension.suffix.size() < longNameBytes) {
            const std::size_t room = longNameBytes - extension.suffix.size() - name.size();
            name += longFiller.substr(0, room);
        }
    }
    name += extension.suffix;
}

// A hidden folder is a small one with no folders below it, so that hidden names stay about 2% of
// the tree rather than taking whole branches with them.
std::string makeFolderName(SplitMix64& random, std::uint32_t index, std::uint32_t files)
{
    constexpr std::uint32_t mostFilesHidden = 50;
    std::string name;
    if (random.chancePerMillion(hiddenPpm) && files <= mostFilesHidden) {
        name += '.';
    }
    name += random.chancePerMillion(utf8Ppm) ? random.pick(utf8Words) : random.pick(folderWords);
    name += '-';
    appendNumber(name, index);
    return name;
}

// Ordinary folders: mostly 1 to 50 files with small counts the most common (1 + the smaller of two
// draws from 0..49, mean 17.17), and now and then 51 to 1000 (51 + the smallest of three draws
// from 0..949, mean 288).
constexpr std::uint64_t smallMeanMilli = 17'170;
constexpr std::uint64_t tailMeanMilli = 288'000;

std::uint32_t drawFolderSize(SplitMix64& random, std::uint64_t tailPpm)
{
    if (random.chancePerMillion(tailPpm)) {
        return static_cast<std::uint32_t>(
            51 + std::min({random.below(950), random.below(950), random.below(950)}));
    }
    return static_cast<std::uint32_t>(1 + std::min(random.below(50), random.below(50)));
}

// Every folder's file count, root first. Big folders of 20,000 to 100,000 files appear from 100,000
// files on, about one per 400,000 files and together at most a quarter of them; the rest is
// spread so that there are about N/25 folders in all.
std::vector<std::uint32_t> planFolderSizes(SplitMix64& random, std::uint64_t files)
{
    constexpr std::uint64_t bigMin = 20'000;
    constexpr std::uint64_t bigMax = 100'000;
    const std::uint64_t bigCount =
        files < 100'000 ? 0 : std::max<std::uint64_t>(1, (files + 200'000) / 400'000);
    std::vector<std::uint32_t> big;
    std::uint64_t bigTotal = 0;
    if (bigCount > 0) {
        const std::uint64_t largest = std::min(bigMax, files / 4 / bigCount);
        for (std::uint64_t i = 0; i < bigCount; ++i) {
            big.push_back(static_cast<std::uint32_t>(bigMin + random.below(largest - bigMin + 1)));
            bigTotal += big.back();
        }
    }

    std::uint64_t remaining = files - bigTotal;
    const std::uint64_t smallFolders =
        std::max<std::uint64_t>(1, files / 25 - std::min(files / 25, bigCount));
    const std::uint64_t targetMilli =
        std::clamp(remaining * 1000 / smallFolders, smallMeanMilli, tailMeanMilli);
    const std::uint64_t tailPpm =
        (targetMilli - smallMeanMilli) * 1'000'000 / (tailMeanMilli - smallMeanMilli);

    std::vector<std::uint32_t> sizes;
    do {
        const std::uint32_t size =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(drawFolderSize(random, tailPpm), remaining));
        sizes.push_back(size);
        remaining -= size;
    } while (remaining > 0);

    // The root stays an ordinary folder; big ones go anywhere after it.
    for (const std::uint32_t size : big) {
        const auto at = static_cast<std::ptrdiff_t>(1 + random.below(sizes.size()));
        sizes.insert(sizes.begin() + at, size);
    }
    return sizes;
}

// Half of the folders go under one of the last few made, which grows deep chains; the other half
// under the shallower of two folders with room below, which keeps the tree wide and stops it from
// piling up at the depth limit. Nothing goes under a hidden folder.
// About files / 5 folders of 5 files each (the last holds what is left), in a tree 16 folders wide.
std::vector<Folder> planManyFolders(std::uint64_t files)
{
    constexpr std::uint32_t filesEach = 5;
    constexpr std::uint32_t fanOut = 16;
    std::vector<Folder> folders;
    folders.push_back({0, 0, 0, 0, {}});
    for (std::uint64_t left = files; left > 0;) {
        const auto here = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, filesEach));
        left -= here;
        const auto index = static_cast<std::uint32_t>(folders.size());
        const std::uint32_t parent = (index - 1) / fanOut;
        folders.push_back({parent, folders[parent].depth + 1, here, 0, {}});
        folders.back().name = "d" + std::to_string(folders[parent].children++);
    }
    return folders;
}

std::vector<Folder> planTree(SplitMix64& random, std::uint64_t files)
{
    constexpr std::uint32_t recentWindow = 4;
    const std::vector<std::uint32_t> sizes = planFolderSizes(random, files);
    std::vector<Folder> folders;
    folders.reserve(sizes.size());
    folders.push_back({0, 0, sizes[0], 0, {}});
    std::vector<std::uint32_t> roomBelow{0};
    for (std::uint32_t i = 1; i < sizes.size(); ++i) {
        std::uint32_t parent = i - 1 - static_cast<std::uint32_t>(random.below(std::min(i, recentWindow)));
        const bool recent = random.below(2) == 0;
        if (!recent || folders[parent].depth >= maxDepth || folders[parent].name.starts_with('.')) {
            parent = roomBelow[random.below(roomBelow.size())];
            const std::uint32_t other = roomBelow[random.below(roomBelow.size())];
            if (folders[other].depth < folders[parent].depth) {
                parent = other;
            }
        }
        const std::uint32_t depth = folders[parent].depth + 1;
        std::string name = makeFolderName(random, folders[parent].children++, sizes[i]);
        const bool hidden = name.starts_with('.');
        folders.push_back({parent, depth, sizes[i], 0, std::move(name)});
        if (depth < maxDepth && !hidden) {
            roomBelow.push_back(i);
        }
    }
    return folders;
}

std::string relativePath(const std::vector<Folder>& folders, std::uint32_t index)
{
    std::array<std::uint32_t, maxDepth> chain{};
    std::size_t length = 0;
    for (; index != 0; index = folders[index].parent) {
        chain[length++] = index;
    }
    std::string path;
    while (length > 0) {
        path += folders[chain[--length]].name;
        path += '/';
    }
    return path;
}

[[noreturn]] void failIo(const std::string& dest, std::string_view what, const std::string& path)
{
    std::fprintf(stderr, "gen_tree: %.*s %s/%s: %s\n", static_cast<int>(what.size()), what.data(),
                 dest.c_str(), path.c_str(), std::strerror(errno));
    std::exit(exitIoError);
}

void createTree(const std::string& dest, const std::vector<Folder>& folders, SplitMix64& random)
{
    const int rootFd = open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        failIo(dest, "cannot open", "");
    }
    std::string name;
    for (std::uint32_t i = 0; i < folders.size(); ++i) {
        int dirFd = rootFd;
        std::string path;
        if (i != 0) {
            path = relativePath(folders, i);
            if (mkdirat(rootFd, path.c_str(), 0755) != 0) {
                failIo(dest, "cannot create folder", path);
            }
            dirFd = openat(rootFd, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dirFd < 0) {
                failIo(dest, "cannot open", path);
            }
        }
        for (std::uint32_t f = 0; f < folders[i].files; ++f) {
            makeFileName(random, f, name);
            const int fd = openat(dirFd, name.c_str(), O_CREAT | O_WRONLY | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 || close(fd) != 0) {
                failIo(dest, "cannot create", path + name);
            }
        }
        if (dirFd != rootFd && close(dirFd) != 0) {
            failIo(dest, "cannot close", path);
        }
    }
    close(rootFd);
}

// DEST is made here, or taken over when it is an empty folder; anything else could mix the new
// tree with old files and spoil the counts.
int prepareDest(const std::string& dest)
{
    if (mkdir(dest.c_str(), 0755) == 0) {
        return 0;
    }
    if (errno != EEXIST) {
        std::fprintf(stderr, "gen_tree: cannot create %s: %s\n", dest.c_str(), std::strerror(errno));
        return exitIoError;
    }
    DIR* dir = opendir(dest.c_str());
    if (dir == nullptr) {
        if (errno == ENOTDIR) {
            std::fprintf(stderr, "gen_tree: %s exists and is not a folder\n", dest.c_str());
            return exitUsage;
        }
        std::fprintf(stderr, "gen_tree: cannot open %s: %s\n", dest.c_str(), std::strerror(errno));
        return exitIoError;
    }
    bool empty = true;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view entryName = entry->d_name;
        if (entryName != "." && entryName != "..") {
            empty = false;
            break;
        }
    }
    closedir(dir);
    if (!empty) {
        std::fprintf(stderr, "gen_tree: %s is not empty\n", dest.c_str());
        return exitUsage;
    }
    return 0;
}

bool parseNumber(std::string_view text, std::uint64_t& value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

constexpr const char* usageLine =
    "usage: gen_tree --files N [--seed S] [--shape mixed|many-folders|huge-folder] DEST\n";

int usageError(const char* problem, std::string_view detail)
{
    std::fprintf(stderr, "gen_tree: %s%.*s\n%s", problem, static_cast<int>(detail.size()), detail.data(),
                 usageLine);
    return exitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    bool haveFiles = false;
    std::uint64_t files = 0;
    std::uint64_t seed = 1;
    std::string_view shape = "mixed";
    std::vector<std::string> operands;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(usageLine, stdout);
            return 0;
        }
        // Both "--files N" and "--files=N".
        std::string_view option = arg;
        std::string_view value;
        const std::size_t equals = arg.find('=');
        if (equals != std::string_view::npos) {
            option = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        } else if (arg == "--files" || arg == "--seed" || arg == "--shape") {
            if (i + 1 == argc) {
                return usageError("missing value for ", arg);
            }
            value = argv[++i];
        }
        if (option == "--files") {
            if (!parseNumber(value, files) || files > maxFiles) {
                return usageError("--files needs a whole number from 0 to 100000000, not ", value);
            }
            haveFiles = true;
        } else if (option == "--shape") {
            if (value != "mixed" && value != "many-folders" && value != "huge-folder") {
                return usageError("--shape is mixed, many-folders or huge-folder, not ", value);
            }
            shape = value;
        } else if (option == "--seed") {
            if (!parseNumber(value, seed)) {
                return usageError("--seed needs a whole number from 0 to 18446744073709551615, not ", value);
            }
        } else {
            return usageError("unknown option ", arg);
        }
    }
    if (!haveFiles) {
        return usageError("missing --files N", "");
    }
    if (operands.size() != 1) {
        return usageError(operands.empty() ? "missing DEST" : "more than one DEST", "");
    }
    const std::string& dest = operands.front();

    SplitMix64 random(seed);
    std::vector<Folder> folders;
    if (shape == "many-folders") {
        folders = planManyFolders(files);
    } else if (shape == "huge-folder") {
        folders.push_back({0, 0, static_cast<std::uint32_t>(files), 0, {}});
    } else {
        folders = planTree(random, files);
    }
    if (const int status = prepareDest(dest); status != 0) {
        return status;
    }
    createTree(dest, folders, random);
    std::printf("files=%llu folders=%zu\n", static_cast<unsigned long long>(files), folders.size() - 1);
    return std::fflush(stdout) == 0 ? 0 : exitIoError;
}
