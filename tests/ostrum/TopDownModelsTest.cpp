// The top-down report of every processor model, from its description under
// models/: each case under tests/fixtures/topdown/ gives a model, a described
// machine, the period's counts and the whole report expected for them (the
// values worked out by hand, with the reasoning in the case's comments).
//
// Case file:
//     # what the case shows (any number of comment lines)
//     model Q60B                      the GetQuendarProcessor label
//     machine q60b-1s                 a machine of tests/fixtures/machines
//     count FetchBubbles 1800         an event of the model's variant, by the
//                                     name its description gives it, and its count
//     ...
//     report                          then the report lines, as printed
//
// The collector is the one the model's table makes, system-wide on CPUs 0-3.

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OstrumModel.h"
#include "TopDownBase.h"
#include "TopDownDescribed.h"
#include "TopDownDescription.h"
#include "TopDownReportTest.h"

namespace {

const std::string kCases = std::string(QUENDAR_FIXTURES) + "/topdown";

struct ModelCase {
    std::string file;
    std::string model;
    std::string machine;
    std::vector<std::pair<std::string, uint64_t>> counts;
    std::vector<std::string> report;
};

ModelCase ReadCase(const std::string& file)
{
    ModelCase c;
    c.file = file;
    std::ifstream in(kCases + "/" + file);
    std::string line;
    bool report = false;
    while (std::getline(in, line)) {
        if (report) {
            c.report.push_back(line);
            continue;
        }
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "model") {
            words >> c.model;
        } else if (word == "machine") {
            words >> c.machine;
        } else if (word == "count") {
            std::string name;
            uint64_t value = 0;
            words >> name >> value;
            c.counts.emplace_back(name, value);
        } else if (word == "report") {
            report = true;
        }
    }
    return c;
}

std::vector<std::string> CaseFiles()
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(kCases.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) {
                files.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string TestName(const std::string& file)
{
    std::string name = file.substr(0, file.size() - 4);
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

// The collector the case's model makes, on the case's machine.
std::unique_ptr<TopDownBase> Collector(const ModelCase& c)
{
    topdown_test::UseMachine(c.machine);
    const OstrumModel& model = OstrumModels::Of(c.model);
    if (model.makeTopDown == nullptr) {
        ADD_FAILURE() << c.file << ": " << c.model << " has no top-down variant";
        return nullptr;
    }
    std::unique_ptr<Ostrum> collector(model.makeTopDown(-1, "0-3", ParamMap{}));
    return std::unique_ptr<TopDownBase>(dynamic_cast<TopDownBase*>(collector.release()));
}

// One period: the counts given by raw code, the report printed.
std::string Period(TopDownBase& collector, const std::vector<std::pair<int, uint64_t>>& counts)
{
    collector.m_perfCountResMap.clear();
    for (const auto& count : counts) {
        collector.m_perfCountResMap[PerfEvent(4, count.first)] = count.second;
    }
    return collector.GetPrintStr(collector.m_perfEvents, 1);
}

// The same with the counts given by the names the model's description gives
// its events; a name it does not have fails the test.
std::string Period(TopDownBase& collector, const std::vector<std::pair<std::string, uint64_t>>& counts)
{
    std::vector<std::pair<int, uint64_t>> coded;
    for (const auto& count : counts) {
        const TopDownDesc& events = collector.Description().events;
        const auto event = std::find_if(events.begin(), events.end(),
                                        [&count](const std::pair<std::string, int>& e) { return e.first == count.first; });
        if (event == events.end()) {
            ADD_FAILURE() << "no event " << count.first << " in " << collector.Description().className;
            continue;
        }
        coded.emplace_back(event->second, count.second);
    }
    return Period(collector, coded);
}

class TopDownModelReport : public ::testing::TestWithParam<std::string> {};

TEST_P(TopDownModelReport, IsTheExpectedText)
{
    const ModelCase c = ReadCase(GetParam());
    ASSERT_FALSE(c.model.empty()) << c.file << ": no model line";
    ASSERT_FALSE(c.report.empty()) << c.file << ": no report";
    auto collector = Collector(c);
    ASSERT_NE(collector, nullptr);
    topdown_test::ExpectLines(Period(*collector, c.counts), c.report);
}

TEST_P(TopDownModelReport, IsTheSameAfterAPeriodWithNothingCounted)
{
    // nothing of an earlier period stays in the next one
    const ModelCase c = ReadCase(GetParam());
    auto collector = Collector(c);
    ASSERT_NE(collector, nullptr);
    std::vector<std::pair<int, uint64_t>> zero;
    for (const auto& event : collector->m_perfEvents) {
        zero.emplace_back(event.second, 0);
    }
    Period(*collector, zero);
    topdown_test::ExpectLines(Period(*collector, c.counts), c.report);
}

INSTANTIATE_TEST_SUITE_P(Cases, TopDownModelReport, ::testing::ValuesIn(CaseFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return TestName(info.param); });

TEST_P(TopDownModelReport, IsTheSameFromTheDescriptionAlone)
{
    // what a new model's variant without a class of its own gets
    const ModelCase c = ReadCase(GetParam());
    auto collector = Collector(c);
    ASSERT_NE(collector, nullptr);
    TopDownDescribed described(-1, "0-3", ParamMap{}, collector->Description());
    EXPECT_EQ(described.m_perfEvents, collector->m_perfEvents);
    topdown_test::ExpectLines(Period(described, c.counts), c.report);
}

TEST(TopDownModelCopies, AGroupReadsTheCountsAsTheyWereBeforeIt)
{
    // A description whose formula writes under the key of B's count: a
    // group reads B as it stood before the group (the filled count in the
    // first, what the first wrote in the next), and the next period's counts
    // are filled again.
    TopDownDescription d{"TopDownCopies", {{"A", 0x1}, {"B", 0x2}}, {}, {}, {}};
    d.groups[kFrontEndGroup] = {{TopDownStep::Formula, "FrontBound", "B / 10", {}, {}},
                                {TopDownStep::Formula, "0x0002", "A * 100", {}, {}},
                                {TopDownStep::Formula, "after", "B", {}, {}}};
    d.groups[kBadSpeculationGroup] = {{TopDownStep::Formula, "BadSpeculationBound", "B", {}, {}}};
    topdown_test::UseMachine("q60-2s");
    TopDownDescribed collector(-1, "0-3", ParamMap{}, d);
    for (const uint64_t a : {1, 2}) {
        Period(collector, std::vector<std::pair<int, uint64_t>>{{0x1, a}, {0x2, 5}});
        EXPECT_DOUBLE_EQ(collector.m_frontendBound, 0.5) << a;
        EXPECT_EQ(collector.m_topDownMap["after"], 5) << a;
        EXPECT_EQ(collector.m_badSpeculationBound, 100.0 * static_cast<double>(a)) << a;
    }
}

TEST(TopDownModelBounds, AreTheGroupsFirstMetricsBeforeTheClamp)
{
    // Front-End Bound 100 %, so the Back-End share 1 - 1 - 0.1 - 0.4 is
    // negative: the report clamps it, the bound the Back-End used was not.
    const ModelCase c = ReadCase("q60c-front-end-full.txt");
    auto collector = Collector(c);
    ASSERT_NE(collector, nullptr);
    Period(*collector, c.counts);
    EXPECT_DOUBLE_EQ(collector->m_frontendBound, 1.0);
    EXPECT_DOUBLE_EQ(collector->m_badSpeculationBound, 0.1);
    EXPECT_DOUBLE_EQ(collector->m_retiringBound, 0.4);
    EXPECT_EQ(collector->m_topDownMap["BackendBound"], 0);
}

TEST(TopDownModelCases, EveryModelWithATopDownVariantHasItsReportsChecked)
{
    std::set<std::string> checked;
    for (const std::string& file : CaseFiles()) {
        checked.insert(ReadCase(file).model);
    }
    for (const OstrumModel& model : kOstrumModels) {
        if (model.makeTopDown != nullptr) {
            EXPECT_EQ(checked.count(model.name), 1u) << model.name << ": no case under " << kCases;
        }
    }
}

}  // namespace
