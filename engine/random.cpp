// The generator is PCG32 (permuted congruential generator, XSH RR output, 64-bit state): small,
// fast and statistically sound. Bounded numbers use Lemire's multiply-and-reject method, which
// is exactly uniform.
#include "engine/random.h"

#include <atomic>

static const uint64_t PCG_MULTIPLIER = 6364136223846793005ULL;
static const uint64_t PCG_INCREMENT = 1442695040888963407ULL;
static const uint64_t PCG_INITIAL_STATE = 0x853c49e6748fea9bULL;

// Generator state; the main thread and the sound library's notifier thread (see header). Each
// step is one atomic exchange, so no number is handed out twice or lost between the two.
static std::atomic<uint64_t> randomState{PCG_INITIAL_STATE};

static uint32_t nextRandom32() {
    uint64_t old = randomState.load(std::memory_order_relaxed);
    while (!randomState.compare_exchange_weak(old, old * PCG_MULTIPLIER + PCG_INCREMENT,
                                              std::memory_order_relaxed)) {
    }
    uint32_t xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rotation = static_cast<uint32_t>(old >> 59u);
    return (xorShifted >> rotation) | (xorShifted << ((-rotation) & 31u));
}

int32_t randomInt(int32_t n) {
    if (n <= 0) return 0;
    uint32_t bound = static_cast<uint32_t>(n);
    uint64_t product = static_cast<uint64_t>(nextRandom32()) * bound;
    uint32_t low = static_cast<uint32_t>(product);
    if (low < bound) {
        uint32_t threshold = (0u - bound) % bound;
        while (low < threshold) {
            product = static_cast<uint64_t>(nextRandom32()) * bound;
            low = static_cast<uint32_t>(product);
        }
    }
    return static_cast<int32_t>(product >> 32);
}

void resetRandom() {
    randomState.store(PCG_INITIAL_STATE, std::memory_order_relaxed);
}

uint64_t getRandomState() {
    return randomState.load(std::memory_order_relaxed);
}

void setRandomState(uint64_t state) {
    randomState.store(state, std::memory_order_relaxed);
}
