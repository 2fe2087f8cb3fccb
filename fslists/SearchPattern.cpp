#include "SearchPattern.h"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>
#include <utility>

namespace fslists {

namespace {

constexpr std::size_t wordBits = 64;

bool hasBit(std::span<const std::uint64_t> words, std::uint32_t position)
{
    return (words[position / wordBits] >> (position % wordBits) & 1U) != 0;
}

void setBit(std::span<std::uint64_t> words, std::uint32_t position)
{
    words[position / wordBits] |= std::uint64_t{1} << (position % wordBits);
}

void addName(std::string& parts, std::string_view name)
{
    if (!parts.empty()) {
        parts += ';';
    }
    parts += name;
}

// A part's names as the path is matched: "a/**" is "a/**/*", so that it takes what is inside "a"
// and not "a" itself; a part that matches the end of a path needs no "**" of its own in front;
// "**/**" is "**".
std::vector<std::string> normalNames(const PatternPart& part)
{
    std::vector<std::string> names;
    for (const std::string& name : part.names) {
        if (!(isAnyFolders(name) && !names.empty() && isAnyFolders(names.back()))) {
            names.push_back(name);
        }
    }
    if (isAnyFolders(names.back())) {
        names.emplace_back("*");
    }
    if (!part.anchored && isAnyFolders(names.front())) {
        names.erase(names.begin());
    }
    return names;
}

} // namespace

std::size_t SearchPattern::WordsHash::operator()(std::span<const std::uint64_t> words) const
{
    std::size_t hash = 0;
    for (const std::uint64_t word : words) {
        hash = (hash ^ std::hash<std::uint64_t>{}(word)) * 0x100000001B3ULL;
    }
    return hash;
}

bool SearchPattern::WordsEqual::operator()(std::span<const std::uint64_t> left,
                                           std::span<const std::uint64_t> right) const
{
    return std::equal(left.begin(), left.end(), right.begin(), right.end());
}

SearchPattern::SearchPattern(std::string_view pattern)
{
    const std::vector<PatternPart> parts = splitPatternParts(pattern);
    if (parts.size() == 1 && parts.front().kind == PartKind::Files &&
        parts.front().text.find_first_of("*?/") == std::string::npos) {
        m_plainWord = parts.front().text;
    }
    // With no part that finds anything, files are found as with an empty pattern: "!build/" alone
    // finds every file outside the folders named build.
    m_everyFile = true;
    for (const PatternPart& part : parts) {
        if (part.kind != PartKind::SkipsFolders || part.wrong) {
            m_everyFile = false;
        }
        if (part.wrong) {
            continue;
        }
        m_skipsFolders = m_skipsFolders || part.kind == PartKind::SkipsFolders;
        m_findsFolders = m_findsFolders || part.kind == PartKind::FindsFolders;
        std::vector<std::string> names = normalNames(part);
        if (!part.anchored && names.size() == 1) {
            std::vector<std::string>& plain = part.kind == PartKind::Files          ? m_plainFileNames
                                              : part.kind == PartKind::FindsFolders ? m_plainFoundFolders
                                                                                    : m_plainSkippedFolders;
            plain.push_back(std::move(names.front()));
            continue;
        }
        if (!part.anchored) {
            // The path is matched at its end: any folders may come before the part's first name.
            m_positions.push_back({});
        }
        for (const std::string& name : names) {
            Position position;
            if (!isAnyFolders(name)) {
                position.name = std::make_unique<const WildcardPattern>(name);
            }
            m_positions.push_back(std::move(position));
        }
        m_positions.back().last = true;
        m_pathParts.push_back(
            {part.kind, static_cast<std::uint32_t>(m_positions.size() - 1), std::move(names.back())});
    }
    m_wordCount = (m_positions.size() + wordBits - 1) / wordBits;
    m_noFile = std::make_shared<const WildcardPattern>(WildcardPattern::matchingNothing());

    std::vector<std::uint64_t> words(m_wordCount);
    std::uint32_t first = 0;
    for (const PathPart& part : m_pathParts) {
        addPositionWithFollowers(words, first);
        first = part.lastPosition + 1;
    }
    m_start = makeState(words);
}

SearchPattern::~SearchPattern() = default;

void SearchPattern::addPositionWithFollowers(std::span<std::uint64_t> words, std::uint32_t position) const
{
    setBit(words, position);
    // "**" takes no folder too: the name after it is in play at once. A "**" is never last and never
    // followed by another.
    if (!m_positions[position].name) {
        setBit(words, position + 1);
    }
}

std::shared_ptr<const WildcardPattern> SearchPattern::filterOf(const std::string& parts) const
{
    std::shared_ptr<const WildcardPattern>& filter = m_filters[parts];
    if (!filter) {
        filter = std::make_shared<const WildcardPattern>(parts);
    }
    return filter;
}

std::unique_ptr<SearchPattern::State> SearchPattern::makeState(std::span<const std::uint64_t> words) const
{
    std::string files;
    std::string found;
    std::string skipped;
    for (const std::string& name : m_plainFileNames) {
        addName(files, name);
    }
    for (const std::string& name : m_plainFoundFolders) {
        addName(found, name);
    }
    for (const std::string& name : m_plainSkippedFolders) {
        addName(skipped, name);
    }
    for (const PathPart& part : m_pathParts) {
        if (hasBit(words, part.lastPosition)) {
            addName(part.kind == PartKind::Files          ? files
                    : part.kind == PartKind::FindsFolders ? found
                                                          : skipped,
                    part.lastName);
        }
    }
    auto state = std::make_unique<State>();
    state->words.assign(words.begin(), words.end());
    if (m_everyFile) {
        state->fileNames = filterOf("");
    } else if (files.empty()) {
        state->fileNames = m_noFile;
    } else {
        state->fileNames = filterOf(files);
    }
    if (!found.empty()) {
        state->foundFolders = filterOf(found);
    }
    if (!skipped.empty()) {
        state->skippedFolders = filterOf(skipped);
    }
    return state;
}

const SearchPattern::State& SearchPattern::stateOf(FolderState folder) const
{
    if (folder == startFolder) {
        return *m_start;
    }
    const std::shared_lock lock(m_lock);
    // States are never changed or let go of while the pattern lives, so the reference outlives the lock.
    return folder < m_states.size() ? *m_states[folder] : *m_start;
}

SearchPattern::FolderState SearchPattern::intern(std::span<const std::uint64_t> words) const
{
    if (WordsEqual{}(words, m_start->words)) {
        return startFolder;
    }
    {
        const std::shared_lock lock(m_lock);
        const auto known = m_stateIds.find(words);
        if (known != m_stateIds.end()) {
            return known->second;
        }
    }
    const std::unique_lock lock(m_lock);
    const auto known = m_stateIds.find(words);
    if (known != m_stateIds.end()) {
        return known->second;
    }
    if (m_states.empty()) {
        // Index 0 stands for the start folder, which is kept apart.
        m_states.push_back(nullptr);
    }
    const auto id = static_cast<FolderState>(m_states.size());
    std::unique_ptr<State> state = makeState(words);
    m_stateIds.emplace(state->words, id);
    m_states.push_back(std::move(state));
    return id;
}

SearchPattern::FolderState SearchPattern::subfolderState(FolderState folder, std::string_view name) const
{
    if (m_pathParts.empty()) {
        return startFolder;
    }
    const State& parent = stateOf(folder);
    // Most patterns have a few path parts, whose positions fit in a few words on the stack.
    constexpr std::size_t wordsOnStack = 4;
    std::array<std::uint64_t, wordsOnStack> onStack{};
    std::vector<std::uint64_t> more;
    std::span<std::uint64_t> words(onStack.data(), m_wordCount);
    if (m_wordCount > wordsOnStack) {
        more.resize(m_wordCount);
        words = more;
    }
    for (std::size_t word = 0; word < m_wordCount; ++word) {
        for (std::uint64_t bits = parent.words[word]; bits != 0; bits &= bits - 1) {
            const auto position = static_cast<std::uint32_t>(
                word * wordBits + static_cast<std::size_t>(std::countr_zero(bits)));
            const Position& at = m_positions[position];
            if (!at.name) {
                addPositionWithFollowers(words, position);
            } else if (!at.last && at.name->matches(name)) {
                addPositionWithFollowers(words, position + 1);
            }
        }
    }
    return intern(words);
}

bool SearchPattern::skipsFolder(FolderState folder, std::string_view name) const
{
    const State& state = stateOf(folder);
    return state.skippedFolders && state.skippedFolders->matches(name);
}

bool SearchPattern::findsFolder(FolderState folder, std::string_view name) const
{
    const State& state = stateOf(folder);
    if (!state.foundFolders || !state.foundFolders->matches(name)) {
        return false;
    }
    return !(state.skippedFolders && state.skippedFolders->matches(name));
}

std::shared_ptr<const WildcardPattern> SearchPattern::fileNames(FolderState folder) const
{
    return stateOf(folder).fileNames;
}

} // namespace fslists
