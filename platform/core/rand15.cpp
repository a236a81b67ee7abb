/*
 * Two function-local generators, each starting from seed 1 on first use.
 */
#include "platform/core/rand15.h"

Rand15& EngineRand() {
    static Rand15 generator;
    return generator;
}

Rand15& UiRand() {
    static Rand15 generator;
    return generator;
}
