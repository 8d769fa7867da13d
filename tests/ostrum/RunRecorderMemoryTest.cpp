// What a run holds while it records its periods: this program counts every
// byte the C++ heap holds (its own operator new), so a recorder that kept
// each period's text would show it, whatever the allocator underneath.
#include "RunRecorder.h"
#include "RunRecordsOf.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "CollectorFixture.h"
#include "L1CL2CBandWidth.h"
#include "TempDir.h"

namespace {

std::atomic<long long> g_heldBytes{0};

// Each block carries its size ahead of what the caller gets, kept at the
// alignment operator new promises.
constexpr size_t kHeader = alignof(std::max_align_t);

__attribute__((noinline)) void* Take(size_t size)
{
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) {
        return nullptr;
    }
    *static_cast<size_t*>(block) = size;
    g_heldBytes += static_cast<long long>(size);
    return static_cast<char*>(block) + kHeader;
}

__attribute__((noinline)) void Give(void* pointer) noexcept
{
    if (pointer == nullptr) {
        return;
    }
    char* block = static_cast<char*>(pointer) - kHeader;
    g_heldBytes -= static_cast<long long>(*reinterpret_cast<size_t*>(block));
    std::free(block);
}

}  // namespace

void* operator new(size_t size)
{
    if (void* pointer = Take(size)) {
        return pointer;
    }
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return Take(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Take(size);
}
void operator delete(void* pointer) noexcept
{
    Give(pointer);
}
void operator delete[](void* pointer) noexcept
{
    Give(pointer);
}
void operator delete(void* pointer, size_t) noexcept
{
    Give(pointer);
}
void operator delete[](void* pointer, size_t) noexcept
{
    Give(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    Give(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    Give(pointer);
}

namespace {

class RunRecorderMemory : public CollectorFixture {};

// An hour at -i 1 on a machine of 128 CPUs is thousands of periods of
// per-CPU counts: what the recorder holds may grow by the few numbers per
// figure the run's page draws, never by the periods' text.
TEST_F(RunRecorderMemory, HoldsNoPeriodsText)
{
    UseMachine("q60-128");
    L1CL2CBandWidth collector(-1, "0-127", {});
    PrepareCounts(collector);
    TempDir dir;
    const std::string results = dir.Write("run/perf_info.txt", "");
    const int periods = 42;
    RunRecorder recorder;
    recorder.SetOptions({"bandwidth"}, {}, -1, "0-127", "", {});
    recorder.Start(RunShapeOf({&collector}), results, 1, periods);
    const auto period = [&](int index) {
        FeedPeriod(collector, [index](PerfEvent, int cpu) { return 1e6 * (index + 1) + cpu; }, 1);
        collector.GetPrintStr(collector.m_perfEvents, 1);
        recorder.EndPeriod(index, RunRecordsOf({&collector}));
    };
    // The first periods set up what every period fills in.
    period(0);
    period(1);
    const long long before = g_heldBytes.load();
    for (int i = 2; i < periods; ++i) {
        period(i);
    }
    const long long grown = g_heldBytes.load() - before;
    const std::string lines = TempDir::Read(dir.Sub("run/perf_info_periods.jsonl"));
    const long long perPeriodText = static_cast<long long>(lines.size()) / periods;
    ASSERT_GT(perPeriodText, 10000) << "periods large enough to tell";
    EXPECT_LT(grown, (periods - 2) * perPeriodText / 4)
        << "held " << grown << " bytes more after " << periods - 2 << " periods of " << perPeriodText << " bytes";

    // The end writes every period all the same.
    collector.m_perfCountResMap = collector.m_perfCountResAverageMap;
    collector.GetPrintStr(collector.m_perfEvents, 1);
    recorder.EndAverage(RunRecordsOf({&collector}));
    EXPECT_NE(TempDir::Read(dir.Sub("run/perf_info.json")).find(lines.substr(0, lines.find('\n'))), std::string::npos);
}

}  // namespace
