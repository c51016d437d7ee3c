/*
 * Tests two helpers: text formatting into fixed buffers, and the type ids and function
 * registrations of the data system. Registrations made before a registrar is set wait and reach it
 * in order once it is; later ones go straight to it and return its answer. The tests stand in for
 * the real registrar with one that collects records in a global list and refuses repeats.
 */
#include "vlm_core/vlm_data_types.h"
#include "vlm_core/vlm_snprintf.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

TEST(SnprintfTest, CutsTerminatesAndReportsTheFullLength)
{
    // The size comes from the array type, so 256 leaves room for 255 characters and the
    // terminator.
    char small[256];
    const std::string longText(300, 'x');
    EXPECT_EQ(Snprintf(small, "%s", longText.c_str()), 300);
    EXPECT_EQ(std::string(small), std::string(255, 'x'));

    char large[4096];
    large[0] = 'z';
    EXPECT_EQ(Snprintf(large, "%s", ""), 0);
    EXPECT_STREQ(large, "");
    EXPECT_EQ(Snprintf(large, "%d-%s", 42, "a"), 4);
    EXPECT_STREQ(large, "42-a");

    char exact[4];
    EXPECT_EQ(Snprintf(exact, "%s", "abcd"), 4); // a result of N means the text was cut
    EXPECT_STREQ(exact, "abc");
}

// Empty because the type only serves to obtain a type id, as does SResult.
struct SWindow
{
};
struct SResult
{
};

// Only the addresses of these two functions matter; the tests never call them.
bool SelfFunction(const void*, CVlmAny<32>&, const SVlmDataCallArguments&)
{
    return true;
}
bool AccessSelfFunction(void*, CVlmAny<32>&, const SVlmDataCallArguments&)
{
    return true;
}

struct SReceived
{
    int32_t receiver;
    SVlmDataFunctionRecord record;
};
std::vector<SReceived> g_received;

// A function record of the window type, as the data system's registration templates make them.
bool RegisterWindowFunction(const char* name, VlmDataConstFunction constFunction, VlmDataFunction function,
                            int32_t receiverTypeId = GetDataTypeId<SWindow>())
{
    // The fields not set here keep the defaults of the record, which the registration test checks.
    SVlmDataFunctionRecord record;
    record.name = name;
    record.resultTypeId = GetDataTypeId<SResult>();
    record.constFunction = constFunction;
    record.function = function;
    return RegisterDataFunction(receiverTypeId, record);
}

// Refuses a name only when the same receiver already has it; another receiver may use it again.
bool AcceptUnlessNamedTwice(int32_t receiver, const SVlmDataFunctionRecord& record)
{
    for (const SReceived& earlier : g_received)
        if (earlier.receiver == receiver && earlier.record.name == record.name)
            return false;
    g_received.push_back({receiver, record});
    return true;
}

TEST(DataTypesTest, TypeIdsAreFixedOnFirstUse)
{
    const int32_t first = GetDataTypeId<SWindow>();
    EXPECT_EQ(GetDataTypeId<SWindow>(), first);
    EXPECT_GE(first, 0);
    const int32_t next = GetDataTypeId<std::vector<SWindow>>();
    // Ids are handed out one by one on first use, so this holds only while nothing earlier in the
    // program asks for this vector type.
    EXPECT_EQ(next, first + 1);
    EXPECT_EQ(GetInvalidDataTypeId(), -1);
    // The invalid id is a single object returned by reference.
    EXPECT_EQ(&GetInvalidDataTypeId(), &GetInvalidDataTypeId());
}

TEST(DataTypesTest, FunctionsWaitForTheFactoryAndReachItInOrder)
{
    g_received.clear();
    EXPECT_TRUE(RegisterWindowFunction("Self", &SelfFunction, nullptr));
    EXPECT_TRUE(RegisterWindowFunction("AccessSelf", nullptr, &AccessSelfFunction));
    // The calls above returned true although nothing was delivered: true means queued here.
    EXPECT_TRUE(g_received.empty());

    // The waiting records are delivered during this call.
    SetDataFunctionRegistrar(&AcceptUnlessNamedTwice);
    ASSERT_EQ(g_received.size(), 2u);
    const SVlmDataFunctionRecord& self = g_received[0].record;
    EXPECT_EQ(g_received[0].receiver, GetDataTypeId<SWindow>());
    EXPECT_EQ(self.name, "Self");
    EXPECT_EQ(self.argumentCount, 0);
    EXPECT_EQ(self.resultTypeId, GetDataTypeId<SResult>());
    EXPECT_EQ(self.constFunction, &SelfFunction);
    EXPECT_EQ(self.function, nullptr);
    EXPECT_EQ(self.constCallback, nullptr);
    EXPECT_EQ(self.callback, nullptr);
    const SVlmDataFunctionRecord& access = g_received[1].record;
    EXPECT_EQ(access.name, "AccessSelf");
    EXPECT_EQ(access.constFunction, nullptr);
    EXPECT_EQ(access.function, &AccessSelfFunction);

    // Once the factory is there, its answer is the result.
    EXPECT_FALSE(RegisterWindowFunction("Self", &SelfFunction, nullptr));
    EXPECT_TRUE(RegisterWindowFunction("Self", &SelfFunction, nullptr, GetDataTypeId<SResult>()));
    EXPECT_EQ(g_received.size(), 3u);
    // Detaches the registrar, so that later registrations do not end up in this list.
    SetDataFunctionRegistrar(nullptr);
}

} // namespace
