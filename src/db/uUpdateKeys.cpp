/*
 * Exposes the compiled-in trusted update keys as one static array.
 */
#include "db/uUpdateKeys.h"

namespace {

constexpr TTrustedUpdateKey kKeys[] = {
#include "nb_update_keys.inc"
};

}  // namespace

std::span<const TTrustedUpdateKey> TrustedUpdateKeys() { return kKeys; }
