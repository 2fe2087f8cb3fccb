#pragma once

#include "TempTree.h"

#include <string>
#include <vector>

namespace testing_support {

/** Makes the tree most search tests walk: Work with alpha.txt and beta.txt, Maps with Old, and Notes. */
void makeWorkTree(TempTree& tree);
/** What a search of that Work lists for "*.*" or "*.txt", in the walk's order. */
std::vector<std::string> workResults(const TempTree& tree);

/** The relative path of the folder of Work/Wide with an index below 100: Work/Wide/d00 and on. */
std::string wideFolder(int index);
/** Makes count folders in Work/Wide, each holding f.txt and the hidden .h.txt. */
void makeWideTree(TempTree& tree, int count);

} // namespace testing_support
