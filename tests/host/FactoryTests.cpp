/*
 * Checks the factory's answers through the module that the fixture loads: the vendor record, the
 * identity of the factory object and the list of classes. The class test is parameterised over two
 * member functions of Module, so one body and one expected table run against both forms of the
 * class records. Class IDs are compared as 16 raw bytes, whose order depends on the platform, so
 * the expected arrays are chosen at compile time.
 */
#include "HostTestFixture.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

using namespace quarn::vst3host;
using Bytes = std::array<std::uint8_t, 16>;

TEST_F (QuarnHost, FactoryInfoNamesTheVendorOnly)
{
    const auto info = module().getFactoryInfo();

    EXPECT_EQ (info.vendor, "Osterin");
    EXPECT_EQ (info.url, "");
    EXPECT_EQ (info.email, "");
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);
}

TEST_F (QuarnHost, GetPluginFactoryAlwaysReturnsTheSameFactory)
{
    const auto again = module().requestFactory();

    // Compares addresses, so a second request must yield the very object the module already holds,
    // not an equal one.
    EXPECT_EQ (again.get(), module().getFactory());
}

//==============================================================================
struct ClassInfoSource
{
    const char* name;
    std::vector<ClassInfo> (Module::*read)() const;
};

// GoogleTest finds this overload through the argument's type and prints the parameter with it;
// without it a failure would show the struct's raw bytes.
static void PrintTo (const ClassInfoSource& source, std::ostream* os)
{
    *os << source.name;
}

class ClassInfos : public QuarnHostWithParam<ClassInfoSource>
{
};

#if SMTG_OS_WINDOWS
// On Windows class IDs take the GUID layout: the first word and the two halves of the second
// least significant byte first; the two words built from four-character codes still read as text.
const Bytes componentId { 0x01, 0xef, 0xcd, 0xab, 0x82, 0x91, 0xeb, 0xfa, 'O', 's', 't', 'r', 'Q', 'u', 'r', 'n' };
// The second word, 0x1234ABCD, is swapped as two halves, 0x1234 and 0xABCD, which gives 34 12 cd
// ab rather than cd ab 34 12.
const Bytes controllerId { 0x01, 0xef, 0xcd, 0xab, 0x34, 0x12, 0xcd, 0xab, 'O', 's', 't', 'r', 'Q', 'u', 'r', 'n' };
#else
// Class IDs are stored most significant byte first, so the two words built
// from four-character codes read as text.
const Bytes componentId { 0xab, 0xcd, 0xef, 0x01, 0x91, 0x82, 0xfa, 0xeb, 'O', 's', 't', 'r', 'Q', 'u', 'r', 'n' };
const Bytes controllerId { 0xab, 0xcd, 0xef, 0x01, 0x12, 0x34, 0xab, 0xcd, 'O', 's', 't', 'r', 'Q', 'u', 'r', 'n' };
#endif

TEST_P (ClassInfos, ListComponentThenController)
{
    const struct
    {
        std::string category;
        Bytes cid;
    } expected[] = {
        { kVstAudioEffectClass, componentId },
        { kVstComponentControllerClass, controllerId },
    };

    // The first parentheses are needed because a call binds more tightly than the member-pointer
    // operator.
    const auto classes = (module().*GetParam().read)();
    // Must stop the test on a mismatch, as the loop indexes the expected table by the number of
    // classes returned.
    ASSERT_EQ (classes.size(), std::size (expected));
    EXPECT_EQ (module().getFactory()->countClasses(), 2);

    for (size_t i = 0; i < classes.size(); ++i)
    {
        SCOPED_TRACE ("class " + std::to_string (i));
        const auto& info = classes[i];

        EXPECT_EQ (info.category, expected[i].category);
        EXPECT_EQ (info.cid, expected[i].cid);
        EXPECT_EQ (info.name, "Quarn");
        EXPECT_EQ (info.vendor, "Osterin");
        EXPECT_EQ (info.version, "0.2.0");
        EXPECT_EQ (info.subCategories, "Instrument|Instrument Synth Stereo");
        EXPECT_EQ (info.classFlags, static_cast<Steinberg::uint32> (Steinberg::Vst::kSimpleModeSupported));
        EXPECT_EQ (info.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_EQ (info.sdkVersion, "VST 3.7.2");
    }
}

// The lambda's result becomes the suffix of each test's name, so every source needs a unique name
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (QuarnHost, ClassInfos,
                          testing::Values (ClassInfoSource { "ClassInfo2", &Module::getClassInfos },
                                           ClassInfoSource { "ClassInfoUnicode", &Module::getClassInfosUnicode }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
