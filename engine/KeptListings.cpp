#include "KeptListings.h"

#include "PathSyntax.h"

namespace engine {

const KeptListings::Kept* KeptListings::find(const std::string& path)
{
    // Each listing kept lies within all those kept before it, so asking again for the last one
    // leaves the chain as it is.
    if (!m_chain.empty() && m_chain.back().path == path) {
        return &m_chain.back();
    }
    std::erase_if(m_chain, [&](const Kept& kept) { return !isWithin(path, kept.path); });
    if (!m_chain.empty() && m_chain.back().path == path) {
        return &m_chain.back();
    }
    return nullptr;
}

void KeptListings::keep(std::string path, SharedListing listing, std::uint64_t generation)
{
    m_chain.push_back(Kept{std::move(path), std::move(listing), generation});
}

void KeptListings::forgetLast()
{
    m_chain.pop_back();
}

void KeptListings::setLastGeneration(std::uint64_t generation)
{
    m_chain.back().generation = generation;
}

} // namespace engine
