/*
 * Compiles a search pattern into a small state machine that a folder walk steps through, one
 * subfolder name at a time. The constructor numbers the names of the parts with a path in one row
 * of positions; a state is the set of positions a folder has reached, together with the filters
 * for its files and subfolders. subfolderState matches a name against the positions open in the
 * parent, and intern gives equal sets the same number, so folders that stand alike share a state.
 * The walk hands that number to skipsFolder, findsFolder and fileNames. New states are built under
 * the exclusive lock, then read through atomics without it.
 */
#include "SearchPattern.h"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace fslists {

namespace {

constexpr std::size_t wordBits = 64;
// A state keeps its subfolders' states for up to this many steps: 2^steps numbers.
constexpr std::size_t mostCachedSteps = 6;

bool hasBit(std::span<const std::uint64_t> words, std::uint32_t position)
{
    // Position 70 is bit 6 of word 1: 70 / 64 = 1, 70 % 64 = 6.
    return (words[position / wordBits] >> (position % wordBits) & 1U) != 0;
}

void setBit(std::span<std::uint64_t> words, std::uint32_t position)
{
    words[position / wordBits] |= std::uint64_t{1} << (position % wordBits);
}

// Joins names with the ";" that WildcardPattern splits at, so one filter stands for several parts.
// The joined text is also the key filterOf looks up.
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
    // The constructor puts a "**" of its own before an unanchored part. Two in a row would break
    // addPositionWithFollowers, which looks a single position ahead.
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
    // The form of std::equal with both ends also compares the lengths.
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
        // A wrong part adds no names but still clears m_everyFile, so a pattern of nothing else
        // gets m_noFile in each state instead of every file.
        if (part.kind != PartKind::SkipsFolders || part.wrong) {
            m_everyFile = false;
        }
        if (part.wrong) {
            continue;
        }
        m_skipsFolders = m_skipsFolders || part.kind == PartKind::SkipsFolders;
        m_findsFolders = m_findsFolders || part.kind == PartKind::FindsFolders;
        std::vector<std::string> names = normalNames(part);
        // A single unanchored name matches at any depth, so it needs no position: makeState puts
        // it in the filters of every state.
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
    // Rounded up: 64 positions take one word, 65 take two, and none take no words at all.
    m_wordCount = (m_positions.size() + wordBits - 1) / wordBits;
    m_noFile = std::make_shared<const WildcardPattern>(WildcardPattern::matchingNothing());

    std::vector<std::uint64_t> words(m_wordCount);
    std::uint32_t first = 0;
    for (const PathPart& part : m_pathParts) {
        addPositionWithFollowers(words, first);
        first = part.lastPosition + 1;
    }
    // Comes last, since makeState reads the positions, the plain names, m_everyFile and m_noFile.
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

// Writes to m_filters, so it runs only in the constructor or under intern's exclusive lock. File,
// found and skipped filters share the one map, as the same text compiles to the same filter.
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
        // Reaching a part's last position means the folder's path has matched all names before it,
        // so the last name now applies to the folder's own entries.
        if (hasBit(words, part.lastPosition)) {
            addName(part.kind == PartKind::Files          ? files
                    : part.kind == PartKind::FindsFolders ? found
                                                          : skipped,
                    part.lastName);
        }
    }
    auto state = std::make_unique<State>();
    state->words.assign(words.begin(), words.end());
    state->staying.assign(m_wordCount, 0);
    for (std::uint32_t position = 0; position < m_positions.size(); ++position) {
        if (hasBit(words, position)) {
            // A "**" keeps its place in every subfolder, while a name holds for one level only: it
            // either leads to the next position or drops out. A last name has no next position, so
            // it is no step.
            if (!m_positions[position].name) {
                addPositionWithFollowers(state->staying, position);
            } else if (!m_positions[position].last) {
                state->steps.push_back(position);
            }
        }
    }
    if (state->steps.size() <= mostCachedSteps) {
        // One slot for each combination of matched steps: 3 steps give 8 slots, no steps give one.
        const std::size_t outcomes = std::size_t{1} << state->steps.size();
        state->successors = std::make_unique<std::atomic<FolderState>[]>(outcomes);
        for (std::size_t outcome = 0; outcome < outcomes; ++outcome) {
            // Relaxed is enough here, since no other thread can see the state until intern
            // publishes it with a release store.
            state->successors[outcome].store(unknownState, std::memory_order_relaxed);
        }
    }
    if (m_everyFile) {
        state->fileNames = filterOf("");
    } else if (files.empty()) {
        // A filter compiled from no parts would match every name, hence the separate filter that
        // matches none.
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

namespace {

struct BlockPlace {
    std::size_t block;
    std::size_t offset;
};

// Where the state of a number other than the start folder's is kept: 0, the start folder's, is
// kept apart and never placed.
BlockPlace placeOf(std::uint32_t folder)
{
    // Number 1 goes to block 0, numbers 2 and 3 to block 1. Number 5 has a bit width of 3, so it
    // goes to block 2 at offset 5 - 4 = 1. The widest number, 32 bits, still falls in block 31,
    // the last of m_blocks.
    const auto width = static_cast<std::size_t>(std::bit_width(folder));
    if (width == 0) {
        return {0, 0};
    }
    return {width - 1, folder - (std::size_t{1} << (width - 1))};
}

} // namespace

const SearchPattern::State& SearchPattern::stateOf(FolderState folder) const
{
    if (folder == startFolder) {
        return *m_start;
    }
    const BlockPlace place = placeOf(folder);
    // The acquire loads pair with intern's release stores, so a thread that sees a pointer also
    // sees the finished block or state behind it.
    const std::atomic<const State*>* block = m_blocks[place.block].load(std::memory_order_acquire);
    const State* state = block != nullptr ? block[place.offset].load(std::memory_order_acquire) : nullptr;
    // States are never changed or let go of while the pattern lives.
    return state != nullptr ? *state : *m_start;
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
    // Looked up again because another thread may have added the same set between the two locks; a
    // second number for it would break the rule of one number per set.
    const auto known = m_stateIds.find(words);
    if (known != m_stateIds.end()) {
        return known->second;
    }
    // Every state is a number below unknownState: memory runs out long before that many are made.
    if (m_states.size() + 1 >= unknownState) {
        throw std::length_error("A search pattern made more folder states than it can number");
    }
    // Numbers start at 1, the start folder's 0 being kept apart.
    const auto id = static_cast<FolderState>(m_states.size() + 1);
    const BlockPlace place = placeOf(id);
    // Numbers are handed out one by one, so offset 0 is the first use of a block, and the block is
    // made before anything is stored in it.
    if (place.offset == 0) {
        m_blockStorage.push_back(
            std::make_unique<std::atomic<const State*>[]>(std::size_t{1} << place.block));
        m_blocks[place.block].store(m_blockStorage.back().get(), std::memory_order_release);
    }
    std::unique_ptr<const State> state = makeState(words);
    m_stateIds.emplace(state->words, id);
    // The state is complete before its pointer is published, and the number is returned only
    // afterwards, so stateOf finds a state for each number handed out.
    m_blocks[place.block].load(std::memory_order_relaxed)[place.offset].store(state.get(),
                                                                              std::memory_order_release);
    // Moving the unique_ptr, or growing the vector later, leaves the State at its address, so the
    // pointer in the block stays good.
    m_states.push_back(std::move(state));
    return id;
}

SearchPattern::FolderState SearchPattern::subfolderState(FolderState folder, std::string_view name) const
{
    if (m_pathParts.empty()) {
        return startFolder;
    }
    const State& parent = stateOf(folder);
    std::size_t matched = 0;
    if (parent.successors) {
        for (std::size_t step = 0; step < parent.steps.size(); ++step) {
            if (m_positions[parent.steps[step]].name->matches(name)) {
                // Bit n stands for steps[n]. The new state depends on the parent and this mask
                // alone, so names that match the same steps share a slot.
                matched |= std::size_t{1} << step;
            }
        }
        const FolderState known = parent.successors[matched].load(std::memory_order_acquire);
        if (known != unknownState) {
            return known;
        }
    }
    // Most patterns have a few path parts, whose positions fit in a few words on the stack.
    constexpr std::size_t wordsOnStack = 4;
    std::array<std::uint64_t, wordsOnStack> onStack{};
    std::vector<std::uint64_t> more;
    // With more than 4 words this span is replaced by the vector's before anything is read or
    // written through it.
    std::span<std::uint64_t> words(onStack.data(), m_wordCount);
    if (m_wordCount > wordsOnStack) {
        more.resize(m_wordCount);
        words = more;
    }
    std::copy(parent.staying.begin(), parent.staying.end(), words.begin());
    for (std::size_t step = 0; step < parent.steps.size(); ++step) {
        // Without a cache the steps are too many for a mask, and are matched here.
        const bool stepped = parent.successors ? (matched >> step & 1U) != 0
                                               : m_positions[parent.steps[step]].name->matches(name);
        if (stepped) {
            addPositionWithFollowers(words, parent.steps[step] + 1);
        }
    }
    const FolderState state = intern(words);
    if (parent.successors) {
        // Threads racing here store the same number, since the same mask gives the same set and
        // intern gives that set one number.
        parent.successors[matched].store(state, std::memory_order_release);
    }
    return state;
}

// folder is the state of the parent, not of the subfolder asked about: last names are matched
// against the entries of the folder that reached them.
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
