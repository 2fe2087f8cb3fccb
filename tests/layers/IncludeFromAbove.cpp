// Built only by the layer tests, which expect it not to compile: HEADER_ABOVE belongs to the layer
// above the library it is built with.
#include HEADER_ABOVE
