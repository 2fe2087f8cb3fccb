#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// Every figure the engine was tuned with, each with what it trades. They were measured on a
// 15-processor virtual machine and pinned to two of its processors (bench/README.md has the runs).
namespace engine::tuning {

// Reading ahead of a walk.

/** Workers on fewer processors than processorsForMoreWorkers: on two, four beat one, two, three and six. */
inline constexpr unsigned workersOnFewProcessors = 4;
/** Workers on many processors: six gain a little over four there, and wait on each other elsewhere. */
inline constexpr unsigned workersOnManyProcessors = 6;
/** From how many usable processors the workers are workersOnManyProcessors. */
inline constexpr unsigned processorsForMoreWorkers = 9;
/** Workers that join while reads wait for their file system (a disk, a network): twelve took a cold search
 * 12% less time than four; warm, they sleep. */
inline constexpr unsigned workersForSlowReads = 12;
/**
 * Workers that join those while slow reads also take long, each of the last few a millisecond or more
 * (longReadNs), started the first time they do: 32 took a search over a share at 10 ms a request to
 * half its time, and 64 took 13% off that at 2 ms; on a disk reads seldom take so long.
 */
inline constexpr unsigned workersForLongReads = 64;
/** How long the last few slow reads must have taken for reads to count as long. */
inline constexpr std::int64_t longReadNs = 1'000'000;
/** Folders read ahead or being read and not yet taken, at most: how far ahead, against the memory that costs.
 */
inline constexpr std::size_t mostAhead = 4096;
/** Folders a worker takes at once: fewer trips through the lock, against the walk waiting for the later ones.
 */
inline constexpr std::size_t mostTakenAtOnce = 4;
/** One read in this many is asked whether it waited for its file system: each asking costs two system calls.
 */
inline constexpr unsigned readsPerWaitSample = 4;
/** How much the earlier samples weigh against the newest in the share of reads that waited. */
inline constexpr unsigned waitShareWeightOfThePast = 7;
/** The share, in sixteenths, from which reads count as slow: one cold read calls no one in. */
inline constexpr unsigned slowWaitShareSixteenths = 4;
/** How long a folder taken by a worker may wait for the read to begin before the walk takes it back. */
inline constexpr std::chrono::milliseconds takeBackAfter{100};
/** Workers started at most to stand in for workers stuck in reads that do not answer. */
inline constexpr unsigned mostStandInWorkers = 16;
/** How long the workers' end waits for one stuck in a read before leaving it behind, against closing at once.
 */
inline constexpr std::chrono::milliseconds workerStopWait{300};
/** Tries for a lock before sleeping on it: held for a few steps, it is free within a microsecond. */
inline constexpr int lockSpinAttempts = 1000;

// Waiting for a file system.

/**
 * How long a read or stamp may go without an answer from its file system before the folder counts as
 * one that did not answer, and is skipped or reported. A disk that has spun down takes 3 to 7 s to
 * answer again, a server on the network milliseconds and a distant one a second or so, while one that
 * has gone away never does; the window answers all the while, and Escape ends the wait sooner.
 */
inline constexpr std::chrono::milliseconds patience{8000};
/** How often a thread that waits for a file system looks up, to keep the window answering. */
inline constexpr std::chrono::milliseconds waitSlice{10};
/** Threads that make the window's calls at most: each one stuck in a call that never returns holds one. */
inline constexpr unsigned mostCallThreads = 16;
/** Threads that look up where links lead at most, those stuck in a file system that never answers included.
 */
inline constexpr unsigned mostLinkLookupThreads = 16;
/**
 * How long a link's look-up may go unanswered before other links into the same file system wait for it
 * rather than look up beside it: a planted link into a dead share then holds one thread, not one for
 * each folder being read, against links on a share that answers slower than this taking turns.
 */
inline constexpr std::chrono::milliseconds linkDoubtAfter{100};
/**
 * How long a read looks for its links' look-up to be over before it sleeps on it, and a look-up
 * thread for the next folder's links: being woken takes longer than most look-ups, and a read that
 * sleeps passes for one that waited on its disk. Measured on /usr (7,000 links in 790 folders),
 * spinning took the cost of looking up on other threads from 19% of the search to 10%.
 */
inline constexpr std::int64_t linkLookupSpinNs = 100'000;

// Keeping listings.

/** How long before its read a folder's last change must lie for the read to be trusted later: a change in
 * the same clock tick as the read leaves the stamp as it was. */
inline constexpr std::int64_t settleNs = 2'000'000'000;

// Reading one folder.

/** Descriptors of folders read lately kept to open their subfolders from: a walk's frontier, against
 * descriptors. */
inline constexpr std::size_t keptDescriptors = 128;
/** The bytes of path those may take, at most. */
inline constexpr std::size_t keptDescriptorPathBytes = std::size_t{8} * 1024 * 1024;
/**
 * How long a kept descriptor is used: the subfolders of a folder are mostly read within it, and a folder
 * moved or replaced since gives way to what its path names now.
 */
inline constexpr std::int64_t keptDescriptorAgeNs = 2'000'000'000;

/** Each thread's getdents64 buffer: a huge folder in few system calls, against memory per thread. */
inline constexpr std::size_t entryBufferBytes = std::size_t{64} * 1024;
/** Entries up to which a folder is sorted whole and copied to measure, and its buffers kept for the next. */
inline constexpr std::size_t mostKeptEntries = 4096;
/** Bytes of an indexed ext4 folder for each thread that reads it: a quarter megabyte, about 7,000 entries. */
inline constexpr std::size_t bytesPerPart = std::size_t{256} * 1024;
/** Threads that read one folder at most: past eight, the kernel's own locks take what more would give. */
inline constexpr std::size_t mostParts = 8;
/** Entries from which a folder is sorted and merged on several threads, for the window may be waiting. */
inline constexpr std::size_t entriesWorthSortThreads = std::size_t{64} * 1024;
/** Threads that sort or merge one folder at most. */
inline constexpr std::size_t mostSortThreads = 4;
/** Entries sampled from each run for each piece a merge is cut into: even pieces, against sampling time. */
inline constexpr std::size_t samplesPerRunAndPiece = 16;
/** How many entries ahead a merge asks for a name, so that the cache misses of names overlap. */
inline constexpr std::size_t mergeNameLookAhead = 8;
/** How many sort keys ahead a merge asks for its run, likewise. */
inline constexpr std::size_t mergeKeyLookAhead = 32;
/** Threads that sort found files at most: past eight, the merges of the slices take what more would give. */
inline constexpr std::size_t mostResultSortThreads = 8;
/** Files of one folder whose facts one thread asks at a time, so that a huge folder spreads over threads. */
inline constexpr std::size_t factsPerBatch = 256;
/** Threads that ask files' facts for a sort, at least and at most: asks on a share wait on the network. */
inline constexpr std::size_t leastFactsThreads = 8;
inline constexpr std::size_t mostFactsThreads = 32;

// What the window waits for besides folders, each against what a longer wait would cost. How long it
// waits before it says what it waits for is forms::waitShownAfter, in the form runtime, which needs
// nothing of the engine.

/** How long the start folder's file system may take to tell its real path: a local disk or a live
 * share answers well within it, and the window comes up no later for a dead one. */
inline constexpr std::chrono::milliseconds startFolderPatience{1000};
/** How long each ancestor of a start folder that did not answer may take to answer, likewise. */
inline constexpr std::chrono::milliseconds ancestorPatience{1000};
/** A moment the window may wait for a tooltip's facts: a file on a share that went away costs no more. */
inline constexpr std::chrono::milliseconds toolTipFactsPatience{150};
/** How long the file manager may take to answer: one that the session bus starts on demand can take
 * seconds, and the window answers meanwhile. */
inline constexpr std::chrono::milliseconds fileManagerPatience{10000};

} // namespace engine::tuning
