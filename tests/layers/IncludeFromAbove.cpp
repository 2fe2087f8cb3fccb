// Built only by the layer tests, which expect it not to compile: HEADER_ABOVE belongs to a layer
// that the library it is built with must not see (the one above it, or the one beside it).
#include HEADER_ABOVE
