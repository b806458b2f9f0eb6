#pragma once
// The most heap memory a stretch of code holds at once, counted through the
// AddressSanitizer allocator's hooks (the tests are built with it). Tests that need
// it skip themselves in a build without AddressSanitizer.
//
// Usage:
//   engine_test::HeapPeak peak;            // counting starts here
//   auto doc = json::parse(text);
//   EXPECT_LE(peak.bytes(), engine_test::reading_bound(text.size()));

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_TEST_HEAP_PEAK 1
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                  std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#else
#define ENGINE_TEST_HEAP_PEAK 0
#endif

namespace engine_test {

/// What reading an input of `bytes` may hold at most: eight times its size and 16 MiB,
/// a quarter of the 64 MiB a whole process may add, so that at the small sizes tests
/// use a value tree built whole (tens of bytes per input byte) cannot pass.
constexpr std::uint64_t reading_bound(std::uint64_t bytes) {
    return 8 * bytes + 16u * 1024u * 1024u;
}

/// Half a mebibyte: at this size a value tree built whole breaks reading_bound.
inline constexpr std::size_t kHostileSize = 512u << 10;

/// `head`, then `unit` repeated while the text stays under `size`, then `last` and `tail`.
inline std::string hostile_text(std::string_view head, std::string_view unit, std::string_view last,
                                std::string_view tail, std::size_t size = kHostileSize) {
    std::string out(head);
    while (out.size() + unit.size() + last.size() + tail.size() < size) out += unit;
    out += last;
    out += tail;
    return out;
}

class HeapPeak {
  public:
    static constexpr bool kAvailable = ENGINE_TEST_HEAP_PEAK != 0;

    HeapPeak() {
#if ENGINE_TEST_HEAP_PEAK
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks(&on_malloc, &on_free) != 0;
        (void)installed;
#endif
        live().store(0);
        peak().store(0);
        active().store(true);
    }
    ~HeapPeak() {
        active().store(false);
    }
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;

    /// The largest growth of live heap bytes since construction.
    std::uint64_t bytes() const {
        return static_cast<std::uint64_t>(peak().load());
    }

  private:
    static std::atomic<std::int64_t>& live() {
        static std::atomic<std::int64_t> v{0};
        return v;
    }
    static std::atomic<std::int64_t>& peak() {
        static std::atomic<std::int64_t> v{0};
        return v;
    }
    static std::atomic<bool>& active() {
        static std::atomic<bool> v{false};
        return v;
    }
#if ENGINE_TEST_HEAP_PEAK
    static void on_malloc(const volatile void*, std::size_t size) {
        if (!active().load(std::memory_order_relaxed)) return;
        const std::int64_t now =
            live().fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
        std::int64_t seen = peak().load();
        while (now > seen && !peak().compare_exchange_weak(seen, now)) {
        }
    }
    static void on_free(const volatile void* p) {
        if (p == nullptr || !active().load(std::memory_order_relaxed)) return;
        live().fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)));
    }
#endif
};

}  // namespace engine_test
