/*
 * Defines the Dos constructor and destructor; Impl holds no state.
 */
#include "platform/dos.h"

#include "platform/pc.h"

namespace pc {

struct Dos::Impl {};

Dos::Dos(PC& pc) : pc_(pc), impl_(std::make_unique<Impl>()) {}
Dos::~Dos() = default;

}  // namespace pc
