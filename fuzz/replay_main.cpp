// Replays inputs through a fuzz target's LLVMFuzzerTestOneInput without
// libFuzzer, so that the normal build runs every seed and every finding: each
// argument is a file or a folder, whose files are replayed in name order. A
// target that crashes or traps fails the run; so does a run that found no
// input at all, which would otherwise pass without checking anything.
//
// Memory is limited as the fuzzers limit it, so that an input that makes a
// reader ask for far more memory than it could fill fails here too: under
// AddressSanitizer no single allocation may pass the limit; otherwise the
// replay's own malloc, calloc, realloc and free keep the bytes in use below it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#define ZELARMT_REPLAY_LIMIT_MB 256

#if defined(__SANITIZE_ADDRESS__)
#define ZELARMT_REPLAY_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELARMT_REPLAY_UNDER_ASAN 1
#endif
#endif

#define ZELARMT_REPLAY_TEXT(x) #x
#define ZELARMT_REPLAY_STRING(x) ZELARMT_REPLAY_TEXT(x)

#ifdef ZELARMT_REPLAY_UNDER_ASAN
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=0:max_allocation_size_mb=" ZELARMT_REPLAY_STRING(ZELARMT_REPLAY_LIMIT_MB);
}
#else
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);
extern "C" void __libc_free(void* block);

namespace {

constexpr std::int64_t memoryLimit = std::int64_t{ZELARMT_REPLAY_LIMIT_MB} << 20;
// Blocks that glibc hands out by other calls (aligned_alloc) are only ever
// taken off here, so the count errs on the low side.
std::atomic<std::int64_t> bytesInUse{0};

// Called from inside malloc: writes without allocating.
[[noreturn]] void refuse() {
    static const char message[] =
        "replay: the input makes an allocation pass the fuzzers' memory limit of " ZELARMT_REPLAY_STRING(
            ZELARMT_REPLAY_LIMIT_MB) " MiB\n";
    (void)!::write(2, message, sizeof message - 1);
    std::abort();
}

// Lets `size` more bytes be asked for, or ends the replay.
void admit(std::size_t size) {
    if (size > static_cast<std::size_t>(memoryLimit) || bytesInUse.load() > memoryLimit - static_cast<std::int64_t>(size))
        refuse();
}

std::int64_t usable(void* block) { return static_cast<std::int64_t>(malloc_usable_size(block)); }

void* counted(void* block) {
    if (block != nullptr) bytesInUse.fetch_add(usable(block));
    return block;
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
    admit(size);
    return counted(__libc_malloc(size));
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    if (size != 0 && count > static_cast<std::size_t>(memoryLimit) / size) refuse();
    admit(count * size);
    return counted(__libc_calloc(count, size));
}
extern "C" void free(void* block) {
    if (block != nullptr) bytesInUse.fetch_sub(usable(block));
    __libc_free(block);
}
extern "C" void* realloc(void* block, std::size_t size) {
    if (block == nullptr) return malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    const std::int64_t before = usable(block);
    if (static_cast<std::int64_t>(size) > before) admit(size - static_cast<std::size_t>(before));
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr) return nullptr;
    bytesInUse.fetch_sub(before);
    return counted(moved);
}
#endif

namespace {

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path& argument) {
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_directory(argument)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argument))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else {
        inputs.push_back(argument);
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto& input : inputsOf(argv[i])) {
            std::ifstream file(input, std::ios::binary);
            if (!file.is_open()) {
                std::fprintf(stderr, "cannot read %s\n", input.c_str());
                return 1;
            }
            const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
