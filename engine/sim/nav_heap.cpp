/*
 * Keeps candidates in a flat binary heap with the smallest at the front, where the children of
 * slot k sit at 2k + 1 and 2k + 2. A push walks from the new leaf towards the root, a pop from the
 * root towards the leaves.
 */
#include <utility>

#include "engine/sim/nav.hpp"

namespace engine_sim::nav {

// Sifting moves a hole instead of swapping: each step copies one candidate.

void MinHeap::push(Candidate candidate) {
    items.push_back(candidate);
    std::size_t k = items.size() - 1;
    while (k > 0) {
        const std::size_t up = (k - 1) / 2;
        if (!(candidate < items[up])) break;
        items[k] = items[up];
        k = up;
    }
    items[k] = candidate;
}

std::optional<Candidate> MinHeap::pop() {
    if (items.empty()) return std::nullopt;
    const Candidate top = items.front();
    const Candidate last = items.back();
    items.pop_back();
    const std::size_t n = items.size();
    // The top was the only entry; going on would write the last candidate into an empty vector.
    if (n == 0) return top;
    std::size_t k = 0;
    for (;;) {
        const std::size_t left = 2 * k + 1;
        if (left >= n) break;
        std::size_t least = left;
        // Adds 1 when a right child exists and is smaller; on a tie the left one is kept.
        if (left + 1 < n) least += static_cast<std::size_t>(items[left + 1] < items[left]);
        if (!(items[least] < last)) break;
        items[k] = items[least];
        k = least;
    }
    items[k] = last;
    return top;
}

}  // namespace engine_sim::nav
