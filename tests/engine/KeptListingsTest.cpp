#include "engine/KeptListings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using engine::KeptListings;

TEST(KeptListingsTest, TheWalkKeepsTheFolderReadLastAndItsAncestorsOnly)
{
    KeptListings kept;
    const auto top = std::make_shared<engine::FolderListing>();
    const auto left = std::make_shared<engine::FolderListing>();
    kept.keep("/t", top, 1);
    kept.keep("/t/left", left, 1);
    kept.keep("/t/left/deep", std::make_shared<engine::FolderListing>(), 2);

    // Going back up finds each ancestor as it was kept.
    const KeptListings::Kept* found = kept.find("/t/left");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->listing, left);
    EXPECT_EQ(found->generation, 1U);
    // The folder below it, left behind, is gone.
    EXPECT_EQ(kept.find("/t/left/deep"), nullptr);

    // A sibling is not kept, and looking for it forgets the branch it is not on; the top stays.
    EXPECT_EQ(kept.find("/t/right"), nullptr);
    EXPECT_EQ(kept.find("/t/left"), nullptr);
    found = kept.find("/t");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->listing, top);
    // A name that only begins like a kept folder is not below it.
    EXPECT_EQ(kept.find("/tx"), nullptr);
    EXPECT_EQ(kept.find("/t"), nullptr);
}

TEST(KeptListingsTest, TheListingKeptLastCanBeForgottenOrMarkedWithAGeneration)
{
    KeptListings kept;
    kept.keep("/t", std::make_shared<engine::FolderListing>(), 0);
    kept.setLastGeneration(5);
    ASSERT_NE(kept.find("/t"), nullptr);
    EXPECT_EQ(kept.find("/t")->generation, 5U);
    kept.forgetLast();
    EXPECT_EQ(kept.find("/t"), nullptr);
}

} // namespace
